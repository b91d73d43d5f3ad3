#pragma once

#include <optional>
#include <vector>

#include "platform/shortcuts_window.hpp"

namespace orlo::fakes {

// Keeps the rows shown and whether it records; the test acts as the user through `events`.
class FakeShortcutsWindow final : public ShortcutsWindow {
  public:
    void show(const std::vector<ShortcutRow>& shownRows, ShortcutsWindowEvents& to) override {
        rows = shownRows;
        events = &to;
        visible = true;
        ++showings;
    }
    void setRows(const std::vector<ShortcutRow>& shownRows) override { rows = shownRows; }
    void setRecording(bool on) override { recording = on; }
    bool shown() const override { return visible; }

    // The user closes the window.
    void close() {
        visible = false;
        if (events) events->closed();
    }

    std::vector<ShortcutRow> rows;
    ShortcutsWindowEvents* events = nullptr;
    bool visible = false;
    bool recording = false;
    int showings = 0;
};

}  // namespace orlo::fakes
