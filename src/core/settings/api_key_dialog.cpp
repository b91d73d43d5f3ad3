#include "core/settings/api_key_dialog.hpp"

#include <string>
#include <vector>

namespace orlo {

void presentApiKeyInputDialog(Dialogs& dialogs, Settings& settings, SecretStore& secrets,
                              Logger& logger) {
    AlertSpec alert;
    alert.message = kApiKeyMessage;
    alert.informativeText = kApiKeyInformative;
    alert.buttons = {"Save", "Cancel"};
    alert.textField = AlertTextField{kApiKeyPlaceholder, settings.apiKey};
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    if (response.button != kFirstButton) return;

    settings.apiKey = response.fieldText;
    const std::vector<std::uint8_t> bytes(settings.apiKey.begin(), settings.apiKey.end());
    const int status = secrets.store(kApiKeyAccount, bytes);
    if (status == 0) {
        logger.log(kApiKeyStored);
    } else {
        logger.log(kApiKeyStoreFailed + std::to_string(status));
    }
}

}  // namespace orlo
