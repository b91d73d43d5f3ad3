#include "core/shortcuts/command_table.hpp"

#include <algorithm>

namespace orlo {

CommandTable::CommandTable(ShortcutStore& store, HotKeys& hotKeys, NavigationState& navigation,
                           SpeechOutput& speech, Logger& logger, CommandActions actions)
    : store_(store),
      hotKeys_(hotKeys),
      navigation_(navigation),
      speech_(speech),
      logger_(logger),
      actions_(std::move(actions)) {}

// The hot keys go before the actions they call.
CommandTable::~CommandTable() {
    activeKeyBindings_.clear();
}

// Looked up at each call, so that actions connected after the table was filled count.
void CommandTable::call(std::string_view name, Member member) {
    if (const Action& action = actions_.*member) {
        action();
    } else {
        logger_.log(std::string(name) + kNotAvailableYet);
    }
}

CommandTable::Action CommandTable::forward(std::string_view name, Member member) {
    return [this, name = std::string(name), member] { call(name, member); };
}

CommandTable::Action CommandTable::scanning(std::string_view name, ScanTarget target) {
    return [this, name = std::string(name), target] {
        navigation_.scanTarget = target;
        call(name, &CommandActions::scan);
    };
}

void CommandTable::fillCommandTable() {
    commands_ = {
        {"Settings", forward("Settings", &CommandActions::showSettingsMenu)},
        {"OCR Window", scanning("OCR Window", ScanTarget::window)},
        {"OCR VOCursor", scanning("OCR VOCursor", ScanTarget::voiceOverCursor)},
        {"Capture Camera", forward("Capture Camera", &CommandActions::captureCamera)},
        {"Realtime OCR", forward("Realtime OCR", &CommandActions::toggleRealtimeOCR)},
        {"Explore", forward("Explore", &CommandActions::explore)},
        {"Ask", forward("Ask", &CommandActions::ask)},
        {"Report Location", forward("Report Location", &CommandActions::reportLocation)},
        {"Identify Object", forward("Identify Object", &CommandActions::identifyObject)},
        {"Right", forward("Right", &CommandActions::nextItem)},
        {"Left", forward("Left", &CommandActions::previousItem)},
        {"Up", forward("Up", &CommandActions::previousLine)},
        {"Down", forward("Down", &CommandActions::nextLine)},
        {"Top", [this] { top(); }},
        {"Bottom", [this] { bottom(); }},
        {"Beginning", [this] { beginning(); }},
        {"End", [this] { end(); }},
        {"Next Character", forward("Next Character", &CommandActions::nextCharacter)},
        {"Previous Character", forward("Previous Character", &CommandActions::previousCharacter)},
        {"Exit Navigation", [this] { exitNavigation(); }},
    };
}

void CommandTable::setUpCommands() {
    fillCommandTable();
    reloadShortcuts();
}

bool CommandTable::reloadShortcuts() {
    if (!store_.loadShortcuts()) return false;
    activeKeyBindings_.clear();
    registerShortcuts(globalShortcutNames);
    if (navigation_.navigationActive) registerShortcuts(navigationShortcutNames);
    return true;
}

const CommandTable::Action* CommandTable::action(std::string_view name) const {
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const auto& command) { return command.first == name; });
    return found == commands_.end() ? nullptr : &found->second;
}

void CommandTable::registerShortcuts(std::span<const std::string_view> names) {
    for (const auto& shortcut : store_.shortcuts()) {
        if (std::find(names.begin(), names.end(), shortcut.name) == names.end()) continue;
        const Action* command = action(shortcut.name);
        activeKeyBindings_.push_back(hotKeys_.registerHotKey(shortcut.key, shortcut.modifiers,
                                                             command ? *command : Action{}));
    }
}

void CommandTable::unregisterShortcuts(std::span<const std::string_view> names) {
    for (const auto& shortcut : store_.shortcuts()) {
        if (std::find(names.begin(), names.end(), shortcut.name) == names.end()) continue;
        std::erase_if(activeKeyBindings_, [&](const std::unique_ptr<HotKeyRegistration>& binding) {
            return binding->key() == shortcut.key && binding->modifiers() == shortcut.modifiers;
        });
    }
}

void CommandTable::top() {
    if (navigation_.lines.empty()) return;
    navigation_.lineIndex = 1;
    navigation_.itemIndex = 0;
    call("Up", &CommandActions::previousLine);
}

void CommandTable::bottom() {
    if (navigation_.lines.empty()) return;
    navigation_.lineIndex = static_cast<std::int64_t>(navigation_.lines.size()) - 2;
    navigation_.itemIndex = 0;
    call("Down", &CommandActions::nextLine);
}

void CommandTable::beginning() {
    if (navigation_.lines.empty()) return;
    navigation_.itemIndex = 1;
    call("Left", &CommandActions::previousItem);
}

void CommandTable::end() {
    if (navigation_.lines.empty()) return;
    // Right after a scan that reset the position the line index lies outside the lines; the
    // move then clamps it to the first or last line, so measure that line.
    const auto last = static_cast<std::int64_t>(navigation_.lines.size()) - 1;
    const auto line = std::clamp<std::int64_t>(navigation_.lineIndex, 0, last);
    navigation_.itemIndex =
        static_cast<std::int64_t>(navigation_.lines[static_cast<std::size_t>(line)].size()) - 2;
    call("Right", &CommandActions::nextItem);
}

void CommandTable::exitNavigation() {
    speech_.speak(kExitNavigationSpeech);
    navigation_.navigationActive = false;
    unregisterShortcuts(navigationShortcutNames);
}

}  // namespace orlo
