#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/support/logger.hpp"
#include "platform/hot_keys.hpp"
#include "platform/shortcuts_window.hpp"

namespace orlo {

// What the shortcuts window says; the parts around the command's name and key label.
inline constexpr const char* kIsNow = " is now ";
inline constexpr const char* kDeleted = "Deleted ";
inline constexpr const char* kAlreadyUsedBy = " is already used by ";
inline constexpr const char* kTakenByAnotherProgram =
    " is taken by another program and will not work until it is released";
inline constexpr const char* kPressNewShortcut = "Press the new shortcut for ";
inline constexpr const char* kOrEscapeToCancel = ", or Escape to cancel";
inline constexpr const char* kStays = " stays ";
inline constexpr const char* kAloneTakesKey =
    " alone would take the key from every program; hold Control, Alt, Shift or Super with it";
inline constexpr const char* kCannotBeShortcut = " cannot be used for a shortcut";

// The macOS virtual key code of Escape, which cancels a recording when pressed alone.
inline constexpr std::uint16_t kEscapeKeyCode = 53;

// The shortcuts window's behaviour: its rows come from the stored list; a row's button records
// the next key press as the command's new combination, the Delete key deletes the selected
// entry, and each change is stored and in force at once. Main thread only.
class ShortcutsWindowController final : public ShortcutsWindowEvents {
  public:
    ShortcutsWindowController(ShortcutStore& store, CommandTable& commands, HotKeys& hotKeys,
                              ShortcutsWindow& window, SpeechOutput& speech, Logger& logger);
    ~ShortcutsWindowController() override = default;

    // The menu's "Shortcuts...": shows the window with the stored list, in front.
    void open();

    void reassignRequested(std::size_t row) override;
    void keyRecorded(const RecordedKeyEvent& event) override;
    void unnamedKeyRecorded(const std::string& label) override;
    void deleteRequested(std::size_t row) override;
    void closed() override;

    // The row whose new key is awaited, if any.
    std::optional<std::size_t> recordingRow() const { return recording_; }

  private:
    std::vector<ShortcutRow> rows() const;
    // Why the entry at the row may not have the combination, or nothing when it may.
    std::optional<std::string> refusal(std::size_t row, const Shortcut& combination) const;
    // Whether the combination, now registered, reaches Orlo rather than another program.
    bool reachesOrlo(const Shortcut& entry);
    // Leaves recording: the window's keys are its own again. The hot keys stay off until
    // hotKeysOff_ is released, so that a change can be stored before they come back.
    void stopRecording();
    void say(const std::string& text);

    ShortcutStore& store_;
    CommandTable& commands_;
    HotKeys& hotKeys_;
    ShortcutsWindow& window_;
    SpeechOutput& speech_;
    Logger& logger_;
    std::optional<std::size_t> recording_;
    std::string recordingName_;  // the entry's name, should the list change meanwhile
    CommandTable::Suspension hotKeysOff_;
};

}  // namespace orlo
