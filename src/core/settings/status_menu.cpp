/*
 * Turns the stored settings and the navigation state into a menu tree, and writes a flipped choice
 * back to the settings. buildStatusMenu reloads the settings and lays out the tree, findMenuItem
 * locates an item in such a tree by its action, and toggleSetting maps an item's title back to a
 * settings field. For the items it lists, the toggle table serves both directions, so a check mark
 * and the field its choice changes stay in step.
 */
#include "core/settings/status_menu.hpp"

#include <array>

namespace orlo {
namespace {

// The member pointer lets one row both read and write its setting: it gives the check mark in
// buildStatusMenu and takes the new value in toggleSetting. The title is the lookup key there, so
// titles must stay unique.
struct ToggleRow {
    const char* title;
    StatusAction action;
    bool Settings::*field;
};

// The "Settings" submenu's check items, in menu order.
const std::array<ToggleRow, 10> kToggles = {{
    {kMenuTargetWindow, StatusAction::targetWindow, &Settings::targetWindow},
    {kMenuAutoScan, StatusAction::autoScan, &Settings::autoScan},
    {kMenuDetectObjects, StatusAction::detectObjects, &Settings::detectObject},
    {kMenuUseLastPrompt, StatusAction::useLastPrompt, &Settings::useLastPrompt},
    {kMenuResetPosition, StatusAction::positionReset, &Settings::positionReset},
    {kMenuPositionalAudio, StatusAction::positionalAudio, &Settings::positionalAudio},
    {kMenuMoveMouse, StatusAction::moveMouse, &Settings::moveMouse},
    {kMenuLaunchOnLogin, StatusAction::launchOnLogin, &Settings::launchOnBoot},
    {kMenuLog, StatusAction::log, &Settings::logEnabled},
    {kMenuSpeakWhileAnswering, StatusAction::speakWhileAnswering, &Settings::speakWhileAnswering},
}};

MenuItem item(const char* title, StatusAction action, char key = 0) {
    MenuItem entry;
    entry.title = title;
    entry.action = static_cast<MenuActionId>(action);
    entry.keyEquivalent = key;
    return entry;
}

MenuItem check(const char* title, StatusAction action, bool on) {
    MenuItem entry = item(title, action);
    entry.checked = on;
    return entry;
}

MenuItem holder(const char* title, std::vector<MenuItem> submenu) {
    MenuItem entry;
    entry.title = title;
    entry.submenu = std::move(submenu);
    return entry;
}

}  // namespace

MenuTree buildStatusMenu(Settings& settings, const NavigationState& navigation,
                         std::optional<UpdaterChoices> updater) {
    // Must come before the first check mark is read, or the menu would show values from before
    // this load.
    settings.load();

    std::vector<MenuItem> settingsMenu;
    for (const ToggleRow& row : kToggles)
        settingsMenu.push_back(check(row.title, row.action, settings.*row.field));
    // The engine is stored as a number and compared with each choice; a number that matches none
    // leaves all three unchecked.
    settingsMenu.push_back(holder(
        kMenuEngine,
        {check(kMenuGpt, StatusAction::engineGpt, settings.engine == static_cast<int>(Engine::gpt)),
         check(kMenuOllama, StatusAction::engineOllama,
               settings.engine == static_cast<int>(Engine::ollama)),
         check(kMenuLlamaCpp, StatusAction::engineLlamaCpp,
               settings.engine == static_cast<int>(Engine::llamaCpp)),
         item(kMenuApiKey, StatusAction::apiKey),
         item(kMenuSystemPrompt, StatusAction::systemPrompt),
         item(kMenuOpenAIEndpoint, StatusAction::openAIEndpoint),
         item(kMenuOpenAIModel, StatusAction::openAIModel),
         item(kMenuOllamaAddress, StatusAction::ollamaAddress),
         item(kMenuLlamaCppAddress, StatusAction::llamaCppAddress)}));
    settingsMenu.push_back(item(kMenuSoundOutput, StatusAction::soundOutput));
    settingsMenu.push_back(item(kMenuChooseCamera, StatusAction::chooseCamera));
    settingsMenu.push_back(item(kMenuShortcuts, StatusAction::shortcuts));

    MenuTree menu;
    menu.push_back(holder(kMenuSettings, std::move(settingsMenu)));
    if (navigation.capturedImage)
        menu.push_back(item(kMenuSaveLatestImage, StatusAction::saveLatestImage, 's'));
    // A single line is not enough: a size of 1 leaves the item out, a size of 2 adds it.
    if (navigation.lines.size() >= 2)
        menu.push_back(item(kMenuSaveOcrResult, StatusAction::saveOcrResult));
    const UpdaterChoices automatic = updater.value_or(UpdaterChoices{});
    menu.push_back(holder(
        kMenuUpdates,
        {item(kMenuAbout, StatusAction::about),
         item(kMenuCheckForUpdates, StatusAction::checkForUpdates),
         check(kMenuAutoCheckUpdates, StatusAction::autoCheckUpdates, automatic.automaticChecks),
         check(kMenuAutoInstallUpdates, StatusAction::autoInstallUpdates,
               automatic.automaticInstall),
         check(kMenuPreRelease, StatusAction::preRelease, settings.preRelease)}));
    if (navigation.navigationActive) menu.push_back(item(kMenuDismiss, StatusAction::dismiss, 'z'));
    menu.push_back(item(kMenuQuit, StatusAction::quit, 'q'));
    return menu;
}

// Depth first: an entry is tested before its submenu, and the submenu before the next sibling. The
// pointer refers into the caller's tree, so it is good only while that tree lives unchanged.
const MenuItem* findMenuItem(const MenuTree& menu, MenuActionId action) {
    for (const MenuItem& entry : menu) {
        if (entry.action == action) return &entry;
        if (const MenuItem* inner = findMenuItem(entry.submenu, action)) return inner;
    }
    return nullptr;
}

bool toggleSetting(Settings& settings, std::string_view title, bool shownState) {
    bool matched = false;
    for (const ToggleRow& row : kToggles) {
        if (title == row.title) {
            // The new value comes from the state shown, not from the stored field: shown on writes
            // off, even if the field was already off.
            settings.*row.field = !shownState;
            matched = true;
        }
    }
    // Pre-release sits in the Updates submenu, so it has no row in the table, whose rows all land
    // under Settings.
    if (title == kMenuPreRelease) {
        settings.preRelease = !shownState;
        matched = true;
    }
    settings.save();
    return matched;
}

}  // namespace orlo
