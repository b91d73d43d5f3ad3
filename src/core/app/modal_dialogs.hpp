#pragma once

#include "core/shortcuts/command_gate.hpp"
#include "platform/dialogs.hpp"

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
    void returnFocus() override { platform_.returnFocus(); }

  private:
    Dialogs& platform_;
    CommandGate& gate_;
};

}  // namespace orlo
