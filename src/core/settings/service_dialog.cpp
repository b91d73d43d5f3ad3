/*
 * Edits one text setting in a dialog: a row picks the wording, the field and the usual value, then
 * the answer is trimmed, replaced by the usual value when empty, checked if it is an address, and
 * stored. A cancelled or rejected dialog returns before the settings are touched.
 */
#include "core/settings/service_dialog.hpp"

#include <string_view>

namespace orlo {
namespace {

struct ServiceRow {
    const char* message;
    const char* informative;
    // A pointer to a member of Settings, so the same dialog code reads and writes whichever
    // setting the row names.
    std::string Settings::*field;
    const char* usual;
    bool address;
};

ServiceRow rowOf(ServiceSetting which) {
    switch (which) {
        case ServiceSetting::openAIEndpoint:
            return {"OpenAI Endpoint", kOpenAIEndpointInformative, &Settings::openAIEndpoint,
                    kDefaultOpenAIEndpoint, true};
        case ServiceSetting::openAIModel:
            return {"OpenAI Model", kOpenAIModelInformative, &Settings::openAIModel,
                    kDefaultOpenAIModel, false};
        case ServiceSetting::ollamaAddress:
            return {"Ollama Address", kServiceAddressInformative, &Settings::ollamaAddress,
                    kDefaultOllamaAddress, true};
        case ServiceSetting::llamaCppAddress:
            break;
    }
    // The llamaCppAddress row, placed after the switch so that the function returns a row on every
    // path.
    return {"LlamaCpp Address", kServiceAddressInformative, &Settings::llamaCppAddress,
            kDefaultLlamaCppAddress, true};
}

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    // For " gpt-4o " begin is 1 and end is 6, so the length is 6 - 1 + 1 = 6.
    return std::string(text.substr(begin, end - begin + 1));
}

bool isWebAddress(std::string_view text) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (text.substr(0, scheme.size()) == scheme && text.size() > scheme.size() &&
            text.find_first_of(" \t") == std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool editServiceSetting(Dialogs& dialogs, Settings& settings, Logger& logger,
                        ServiceSetting which) {
    const ServiceRow row = rowOf(which);
    AlertSpec alert;
    alert.message = row.message;
    alert.informativeText = row.informative;
    alert.buttons = {"Save", "Cancel"};
    alert.textField = AlertTextField{row.usual, settings.*row.field};
    const AlertResponse response = dialogs.runAlert(alert);
    dialogs.returnFocus();
    if (response.button != kFirstButton) return false;

    std::string text = trimmed(response.fieldText);
    if (text.empty()) text = row.usual;
    if (row.address && !isWebAddress(text)) {
        logger.log(kNotAnAddress + text);
        return false;
    }
    // Compared before the move, which leaves text with no value to rely on.
    const bool changed = settings.*row.field != text;
    settings.*row.field = std::move(text);
    settings.save();
    return changed;
}

}  // namespace orlo
