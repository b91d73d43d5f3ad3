/*
 * Runs the dialogue for changing and deleting shortcuts. A reassign request suspends the hot keys
 * and starts recording; the next key event, or the window closing, ends the recording and releases
 * the suspension. An accepted key is written into the store's list, saved, reloaded into the
 * command table, shown and announced. A deletion follows a similar path but rebuilds the hot keys
 * from memory. Each path out of a recording must release hotKeysOff_, because stopRecording does
 * not.
 */
#include "core/shortcuts/shortcuts_window_controller.hpp"

#include <utility>

#include "core/shortcuts/commands.hpp"

namespace orlo {

ShortcutsWindowController::ShortcutsWindowController(ShortcutStore& store, CommandTable& commands,
                                                     HotKeys& hotKeys, ShortcutsWindow& window,
                                                     SpeechOutput& speech, Logger& logger)
    : store_(store),
      commands_(commands),
      hotKeys_(hotKeys),
      window_(window),
      speech_(speech),
      logger_(logger) {}

// Rows are built in list order, so a row number from the window is also an index into the store's
// list. The window therefore needs new rows after each change.
std::vector<ShortcutRow> ShortcutsWindowController::rows() const {
    std::vector<ShortcutRow> rows;
    rows.reserve(store_.shortcuts().size());
    for (const Shortcut& entry : store_.shortcuts()) rows.push_back({entry.name, entry.keyName});
    return rows;
}

void ShortcutsWindowController::open() {
    window_.show(rows(), *this);
}

void ShortcutsWindowController::say(const std::string& text) {
    speech_.speak(text, Announcement::mustHear);
}

void ShortcutsWindowController::reassignRequested(std::size_t row) {
    const auto& list = store_.shortcuts();
    if (row >= list.size()) return;
    recording_ = row;
    recordingName_ = list[row].name;
    // Orlo's own grabs would take the combination before the window sees it.
    if (!commands_.hotKeysSuspended()) hotKeysOff_ = commands_.suspendHotKeys();
    window_.setRecording(true);
    speech_.speak(kPressNewShortcut + recordingName_ + kOrEscapeToCancel,
                  Announcement::interruptible);
}

void ShortcutsWindowController::stopRecording() {
    recording_.reset();
    window_.setRecording(false);
}

// Gives the reason as the sentence to speak. The plain-key rule is tested first, and it spares
// commands whose scope is not always, so those may use a key without modifiers.
std::optional<std::string> ShortcutsWindowController::refusal(std::size_t row,
                                                              const Shortcut& combination) const {
    const auto& list = store_.shortcuts();
    const Shortcut& entry = list[row];
    const auto command = commandNamed(entry.name);
    // A plain key grabbed at all times would be taken from every program the user types in.
    if (combination.modifiers == 0 && command &&
        commandDefinition(*command).scope == CommandScope::always) {
        return combination.keyName + kAloneTakesKey;
    }
    for (std::size_t other = 0; other < list.size(); ++other) {
        const Shortcut& used = list[other];
        // Skips the entry itself, entries with the same name, and names that are no command and so
        // occupy no key.
        if (other == row || used.name == entry.name || !commandNamed(used.name)) continue;
        if (used.key == combination.key && used.modifiers == combination.modifiers)
            return combination.keyName + kAlreadyUsedBy + used.name;
    }
    return std::nullopt;
}

// Must run after the hot keys are back, since it first looks for the combination among the active
// bindings. The match is by key and modifiers, not by name.
bool ShortcutsWindowController::reachesOrlo(const Shortcut& entry) {
    for (const auto& binding : commands_.activeKeyBindings()) {
        if (binding->key() == entry.key && binding->modifiers() == entry.modifiers)
            return binding->held();
    }
    // Never registered, so nothing to tell: a name that is no command.
    if (!commandNamed(entry.name)) return true;
    // A navigation key outside navigation is not registered now; a moment's grab tells
    // whether it will be.
    return hotKeys_.registerHotKey(entry.key, entry.modifiers, nullptr)->held();
}

void ShortcutsWindowController::keyRecorded(const RecordedKeyEvent& event) {
    if (!recording_) return;
    // Copied out first because stopRecording clears recording_.
    const std::size_t row = *recording_;
    stopRecording();
    auto& list = store_.shortcuts();
    // The row number alone is not enough: if the list changed during the recording, another entry
    // may stand there, and the name check keeps it from being overwritten.
    if (row >= list.size() || list[row].name != recordingName_) {
        hotKeysOff_.release();
        return;
    }
    const Shortcut combination = shortcutFromEvent(event);
    // Escape cancels only without modifiers; Control with Escape goes on as an ordinary
    // combination.
    if (event.keyCode == kEscapeKeyCode && combination.modifiers == 0) {
        hotKeysOff_.release();
        say(recordingName_ + kStays + list[row].keyName);
        return;
    }
    if (auto reason = refusal(row, combination)) {
        hotKeysOff_.release();
        say(*reason);
        return;
    }
    Shortcut& entry = list[row];
    // Fields are copied one by one because the combination's name is empty and the entry must keep
    // its own.
    entry.key = combination.key;
    entry.modifiers = combination.modifiers;
    entry.keyName = combination.keyName;
    // A copy is needed because loading replaces the store's list, after which the reference entry
    // would dangle.
    const Shortcut changed = entry;
    logger_.log("Shortcut " + changed.name + " is now " + changed.keyName + ", " +
                std::to_string(changed.modifiers) + ", " + std::to_string(changed.key));
    // Saved before the reload, because a load reads the stored copy and would otherwise bring back
    // the old key.
    store_.saveShortcuts();
    // Loaded while the hot keys are still off, so that they come back once, from the result.
    commands_.reloadShortcuts();
    hotKeysOff_.release();
    window_.setRows(rows());
    // The new combination stays stored even when another program holds it; only the announcement
    // differs.
    say(reachesOrlo(changed) ? changed.name + kIsNow + changed.keyName
                             : changed.keyName + kTakenByAnotherProgram);
}

void ShortcutsWindowController::unnamedKeyRecorded(const std::string& label) {
    if (!recording_) return;
    stopRecording();
    hotKeysOff_.release();
    say(label + kCannotBeShortcut);
}

void ShortcutsWindowController::deleteRequested(std::size_t row) {
    auto& list = store_.shortcuts();
    // Ignored while recording, since erasing an entry would shift the rows that recording_ counts
    // by.
    if (recording_ || row >= list.size()) return;
    // Copied before the erase, because the log line and the announcement still need it.
    const std::string name = list[row].name;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(row));
    logger_.log("Shortcut " + name + " deleted");
    store_.saveShortcuts();
    // From the list in memory: a load would bring a deleted default straight back.
    commands_.rebuildHotKeys();
    window_.setRows(rows());
    say(kDeleted + name);
}

// Closing during a recording changes nothing in the list, but the hot keys must still be given
// back.
void ShortcutsWindowController::closed() {
    if (!recording_) return;
    stopRecording();
    hotKeysOff_.release();
}

}  // namespace orlo
