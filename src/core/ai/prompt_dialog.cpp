/*
 * Turns one run of a modal text dialog into an optional string.
 */
#include "core/ai/prompt_dialog.hpp"

namespace orlo {

std::optional<std::string> runPromptDialog(Dialogs& dialogs, const std::string& currentText) {
    AlertSpec alert;
    alert.message = kPromptMessage;
    alert.buttons = {"Ok", "Cancel"};
    alert.textField = AlertTextField{"", currentText};
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    // An empty field confirmed with "Ok" still returns a string, which keeps it distinct from
    // "Cancel".
    if (response.button != kFirstButton) return std::nullopt;
    return response.fieldText;
}

}  // namespace orlo
