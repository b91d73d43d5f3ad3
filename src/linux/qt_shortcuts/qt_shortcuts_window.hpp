#pragma once

#include <memory>

#include "platform/shortcuts_window.hpp"

class QWidget;

namespace orlo::linux_backend {

class ShortcutTable;
class ShortcutsWidget;

// The shortcuts window in Qt Widgets: "Customize Shortcuts", 400 by 300, not resizable, made
// on first use and kept. Recording grabs the keyboard, so that the next press reaches it
// whatever else holds keys; closing it activates the window the user came from. Main thread.
class QtShortcutsWindow final : public ShortcutsWindow {
  public:
    QtShortcutsWindow();
    ~QtShortcutsWindow() override;
    QtShortcutsWindow(const QtShortcutsWindow&) = delete;
    QtShortcutsWindow& operator=(const QtShortcutsWindow&) = delete;

    void show(const std::vector<ShortcutRow>& rows, ShortcutsWindowEvents& events) override;
    void setRows(const std::vector<ShortcutRow>& rows) override;
    void setRecording(bool recording) override;
    bool shown() const override;

    // The window and its table once made; nothing before the first show.
    QWidget* window() const;
    ShortcutTable* table() const;

  private:
    std::unique_ptr<ShortcutsWidget> widget_;
};

}  // namespace orlo::linux_backend
