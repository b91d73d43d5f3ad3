/*
 * Builds the status menu and carries out the choice made in it. The settings command pops the menu
 * up and acts on the answer directly; a choice from the tray waits until the commands are idle.
 * Both end in choose, which finds the item in the tree that was built and switches on its action.
 * A choice flips a setting and brings what depends on it into line, opens a dialog, or calls
 * another service. Building a menu also brings the Auto Scan click watching into line with its
 * setting.
 */
#include "core/settings/settings_feature.hpp"

#include <algorithm>

#include "core/ai/prompt_dialog.hpp"
#include "core/settings/api_key_dialog.hpp"
#include "core/settings/menu_dialogs.hpp"
#include "core/settings/service_dialog.hpp"

namespace orlo {

// The helpers get references held in s_, so s_ has to be initialised before them; the order of the
// members in the class decides that, not the order of this list.
SettingsFeature::SettingsFeature(SettingsFeatureServices services)
    : s_(std::move(services)),
      launch_(s_.settings, s_.preferences, s_.loginLaunch, s_.logger, s_.speech),
      autoScan_(s_.clicks, s_.mainThread, s_.navigation, s_.commands, s_.logger),
      saving_(s_.navigation, s_.dialogs, s_.files, s_.speech, s_.logger) {
    handlers_.push_back(s_.commands.handle(CommandId::settings, [this] { popUpMenu(); }));
    // The tray's menu opens outside the commands; its choice still waits for a running scan
    // or dialog, or it would run nested inside the dialog's event loop.
    auto shown = std::make_shared<MenuTree>();
    // Both callbacks share one tree: the first stores each menu it builds, and the second looks
    // the choice up there, since an action id alone carries no title or checked state.
    s_.menus.setTrayMenu(
        TrayMenu{[this, shown] {
                     *shown = build();
                     return *shown;
                 },
                 [this, shown, alive = std::weak_ptr<int>(alive_)](MenuActionId action) {
                     // The platform may hand a choice over after Orlo has gone.
                     if (alive.expired()) return;
                     // The choice may be put off, so alive is tested again when it runs: the
                     // feature can have gone in between.
                     s_.commands.runWhenIdle([this, shown, alive, action] {
                         if (!alive.expired()) choose(*shown, action);
                     });
                 }});
}

SettingsFeature::~SettingsFeature() {
    // Replaces the callbacks, which hold this, with empty ones.
    s_.menus.setTrayMenu({});
}

void SettingsFeature::start() {
    launch_.setUp();
    autoScan_.follow(s_.settings.autoScan);
}

MenuTree SettingsFeature::build() {
    MenuTree menu = buildStatusMenu(
        s_.settings, s_.navigation,
        UpdaterChoices{s_.updates.automaticallyChecks(), s_.updates.automaticallyInstalls()});
    autoScan_.follow(s_.settings.autoScan);
    return menu;
}

void SettingsFeature::popUpMenu() {
    const MenuTree menu = build();
    if (const auto action = s_.menus.popUp(menu)) choose(menu, *action);
}

void SettingsFeature::choose(const MenuTree& shown, MenuActionId action) {
    // Looked up before the switch, because the toggles need the item's title and its checked state
    // as shown.
    const MenuItem* item = findMenuItem(shown, action);
    if (!item) {
        s_.logger.log("Menu choice " + std::to_string(action) + " is not in the menu shown.");
        return;
    }
    auto notYet = [&] { s_.logger.log(item->title + kNotAvailableYet); };
    // A check item that stands for a setting: the generic toggle, then what hangs on it.
    auto toggle = [&] {
        s_.dialogs.returnFocus();
        // The checked state comes from the menu as shown, not from the setting; an item without
        // one counts as off.
        toggleSetting(s_.settings, item->title, item->checked.value_or(false));
    };
    auto selectEngine = [&](Engine engine) {
        s_.settings.engine = static_cast<int>(engine);
        s_.settings.save();
        // Asked for on each choice of Ollama, also when it is the engine already.
        if (engine == Engine::ollama) s_.ollama.requestModelList();
    };

    switch (static_cast<StatusAction>(action)) {
        case StatusAction::targetWindow:
        case StatusAction::detectObjects:
        case StatusAction::useLastPrompt:
        case StatusAction::positionReset:
        case StatusAction::positionalAudio:
        case StatusAction::moveMouse:
        case StatusAction::preRelease:
        case StatusAction::speakWhileAnswering:
            toggle();
            return;
        case StatusAction::log:
            // The toggle has to come first, here as for autoScan and launchOnLogin: the step after
            // it reads the setting just changed.
            toggle();
            s_.writeLogToFile(s_.settings.logEnabled);
            return;
        case StatusAction::autoScan:
            toggle();
            autoScan_.follow(s_.settings.autoScan);
            return;
        case StatusAction::launchOnLogin:
            toggle();
            launch_.follow();
            return;
        // The updater keeps these two itself; the settings are saved as after every toggle.
        case StatusAction::autoCheckUpdates:
            toggle();
            // item still holds the state from before the toggle, so an item shown as checked sets
            // the updater to false.
            s_.updates.setAutomaticallyChecks(!item->checked.value_or(false));
            return;
        case StatusAction::autoInstallUpdates:
            toggle();
            s_.updates.setAutomaticallyInstalls(!item->checked.value_or(false));
            return;
        case StatusAction::checkForUpdates:
            s_.updates.checkForUpdates();
            return;
        case StatusAction::engineGpt:
            selectEngine(Engine::gpt);
            return;
        case StatusAction::engineOllama:
            selectEngine(Engine::ollama);
            return;
        case StatusAction::engineLlamaCpp:
            selectEngine(Engine::llamaCpp);
            return;
        case StatusAction::apiKey:
            presentApiKeyInputDialog(s_.dialogs, s_.settings, s_.apiKeys);
            return;
        case StatusAction::systemPrompt:
            if (auto text = runPromptDialog(s_.dialogs, s_.settings.systemPrompt)) {
                s_.settings.systemPrompt = std::move(*text);
                s_.settings.save();
            }
            return;
        case StatusAction::openAIEndpoint:
            editServiceSetting(s_.dialogs, s_.settings, s_.logger, ServiceSetting::openAIEndpoint);
            return;
        case StatusAction::openAIModel:
            editServiceSetting(s_.dialogs, s_.settings, s_.logger, ServiceSetting::openAIModel);
            return;
        case StatusAction::ollamaAddress:
            // The model chosen belongs to the server before.
            if (editServiceSetting(s_.dialogs, s_.settings, s_.logger,
                                   ServiceSetting::ollamaAddress) &&
                s_.settings.engine == static_cast<int>(Engine::ollama)) {
                // With another engine in use the list can wait: selectEngine asks for it once
                // Ollama is chosen.
                s_.ollama.requestModelList();
            }
            return;
        case StatusAction::llamaCppAddress:
            editServiceSetting(s_.dialogs, s_.settings, s_.logger, ServiceSetting::llamaCppAddress);
            return;
        case StatusAction::dismiss:
            return;
        case StatusAction::quit:
            // The clicks are no longer watched from here on, whatever quitting still runs.
            autoScan_.follow(false);
            s_.quit();
            return;
        case StatusAction::soundOutput:
            chooseSoundOutput(s_.dialogs, s_.player);
            return;
        case StatusAction::about:
            showAbout(s_.dialogs);
            return;
        case StatusAction::saveLatestImage:
            saving_.saveLatestImage();
            return;
        case StatusAction::saveOcrResult:
            saving_.saveResult();
            return;
        case StatusAction::chooseCamera:
            chooseCamera(s_.dialogs, s_.cameras, s_.settings, s_.logger);
            return;
        case StatusAction::shortcuts:
            s_.openShortcutsWindow();
            return;
    }
    // The cases all return, so only an action without a case gets here; the log names its item.
    notYet();
}

// Names the combination that opens the menu when there is no tray: the list's entry for the
// settings command, found by name, or else that command's default key.
std::string noTrayNotice(const std::vector<Shortcut>& shortcuts) {
    const std::string_view name = commandDefinition(CommandId::settings).name;
    const auto own = std::find_if(shortcuts.begin(), shortcuts.end(),
                                  [&](const Shortcut& shortcut) { return shortcut.name == name; });
    Shortcut settings;
    if (own != shortcuts.end()) {
        settings = *own;
    } else {
        const DefaultKey& key = commandDefinition(CommandId::settings).defaultKey;
        settings = Shortcut{std::string(name), key.key, key.modifiers, std::string(key.keyName)};
    }
    return kNoTrayBefore + spokenCombination(settings) + kNoTrayAfter;
}

}  // namespace orlo
