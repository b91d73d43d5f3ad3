/*
 * Asks for the key in an alert prefilled with the one in use, and hands the typed text to the key
 * store only when Save answered it.
 */
#include "core/settings/api_key_dialog.hpp"

namespace orlo {

void presentApiKeyInputDialog(Dialogs& dialogs, const Settings& settings, ApiKeyStore& apiKeys) {
    AlertSpec alert;
    alert.message = kApiKeyMessage;
    alert.informativeText = kApiKeyInformative;
    alert.buttons = {"Save", "Cancel"};
    alert.textField = AlertTextField{kApiKeyPlaceholder, settings.apiKey};
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    if (response.button != kFirstButton) return;
    apiKeys.store(response.fieldText);
}

}  // namespace orlo
