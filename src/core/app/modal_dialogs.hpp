#pragma once

#include <optional>
#include <utility>

#include "core/shortcuts/command_gate.hpp"
#include "platform/dialogs.hpp"
#include "platform/menus.hpp"

namespace orlo {

// Orlo's dialogs as every feature sees them: while one is open, the command gate holds every
// command off, since the dialog's own event loop would otherwise run it nested inside.
class ModalDialogs final : public Dialogs {
  public:
    ModalDialogs(Dialogs& platform, CommandGate& gate) : platform_(platform), gate_(gate) {}

    AlertResponse runAlert(const AlertSpec& alert) override {
        const auto open = gate_.hold(CommandGate::Activity::dialog);
        return platform_.runAlert(alert);
    }
    std::optional<std::filesystem::path> runSaveDialog(const SaveDialogSpec& dialog) override {
        const auto open = gate_.hold(CommandGate::Activity::dialog);
        return platform_.runSaveDialog(dialog);
    }
    void returnFocus() override { platform_.returnFocus(); }

  private:
    Dialogs& platform_;
    CommandGate& gate_;
};

// Orlo's menus as every feature sees them: a menu popped up by a key runs its own event loop
// as a dialog does, so it holds the command gate the same way.
class ModalMenus final : public Menus {
  public:
    ModalMenus(Menus& platform, CommandGate& gate) : platform_(platform), gate_(gate) {}

    std::optional<MenuActionId> popUp(const MenuTree& menu) override {
        const auto open = gate_.hold(CommandGate::Activity::dialog);
        return platform_.popUp(menu);
    }
    void setTrayMenu(TrayMenu menu) override { platform_.setTrayMenu(std::move(menu)); }
    bool trayAvailable() const override { return platform_.trayAvailable(); }

  private:
    Menus& platform_;
    CommandGate& gate_;
};

}  // namespace orlo
