#pragma once

#include <cstdint>
#include <optional>

#include "platform/dialogs.hpp"

namespace orlo::linux_backend {

// Alerts as Qt Widgets dialogs: standard labels, a line edit and push buttons, which Orca
// reads through AT-SPI. The window that was active before an alert gets the focus back in
// returnFocus.
class QtDialogs final : public Dialogs {
  public:
    AlertResponse runAlert(const AlertSpec& alert) override;
    // Qt's own file dialog rather than the desktop's, whose accessibility varies: Orca reads
    // the title first, then the file name field, which has the focus.
    std::optional<std::filesystem::path> runSaveDialog(const SaveDialogSpec& dialog) override;
    // Hides Orlo's windows and activates the window the user came from.
    void returnFocus() override;

  private:
    // Remembers the window to return to, unless it is one of Orlo's.
    void notePreviousWindow();

    std::optional<std::uint32_t> previousWindow_;
};

}  // namespace orlo::linux_backend
