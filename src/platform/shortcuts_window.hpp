#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/shortcuts/shortcut.hpp"

namespace orlo {

// One row of the shortcuts window: the command's name and the label of its combination.
struct ShortcutRow {
    std::string name;
    std::string keyName;

    bool operator==(const ShortcutRow&) const = default;
};

// What the user does in the shortcuts window; called on the main thread.
class ShortcutsWindowEvents {
  public:
    virtual ~ShortcutsWindowEvents() = default;
    ShortcutsWindowEvents() = default;
    ShortcutsWindowEvents(const ShortcutsWindowEvents&) = delete;
    ShortcutsWindowEvents& operator=(const ShortcutsWindowEvents&) = delete;

    // The row's key button was pressed: the user wants to give the command another key.
    virtual void reassignRequested(std::size_t row) = 0;
    // While recording: the next key press, a modifier pressed alone not counting.
    virtual void keyRecorded(const RecordedKeyEvent& event) = 0;
    // While recording: a key that stored shortcuts cannot name (no such key on a Mac
    // keyboard), with its label for the user.
    virtual void unnamedKeyRecorded(const std::string& label) = 0;
    // The Delete key with the row selected.
    virtual void deleteRequested(std::size_t row) = 0;
    // The window went off the screen (closed by the user or hidden with Orlo's other windows).
    virtual void closed() = 0;
};

// The window that lists the stored shortcuts, one row each with the command's name and a
// button showing its key. Created on first use and kept, so it keeps its place between
// openings. Main thread only.
class ShortcutsWindow {
  public:
    virtual ~ShortcutsWindow() = default;
    ShortcutsWindow() = default;
    ShortcutsWindow(const ShortcutsWindow&) = delete;
    ShortcutsWindow& operator=(const ShortcutsWindow&) = delete;

    // Shows the window with the rows in front with the keyboard focus, noting the window the
    // user came from; from then on reports to `events`, which must outlive the window's use.
    virtual void show(const std::vector<ShortcutRow>& rows, ShortcutsWindowEvents& events) = 0;
    // Shows these rows instead, keeping the selected place where the rows allow.
    virtual void setRows(const std::vector<ShortcutRow>& rows) = 0;
    // While on, the window's next key press goes to keyRecorded (or unnamedKeyRecorded) and
    // does nothing else; Escape and Tab included.
    virtual void setRecording(bool recording) = 0;
    // Whether the window is on the screen.
    virtual bool shown() const = 0;
};

}  // namespace orlo
