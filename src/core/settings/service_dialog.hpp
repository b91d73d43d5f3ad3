#pragma once

#include "core/settings/settings.hpp"
#include "core/support/logger.hpp"
#include "platform/dialogs.hpp"

namespace orlo {

inline constexpr const char* kServiceAddressInformative =
    "Type the address, such as http://192.168.1.20:11434. Leave it empty for the usual one.";
inline constexpr const char* kOpenAIEndpointInformative =
    "Type the chat completions address of an OpenAI-compatible service. Leave it empty for "
    "OpenAI.";
inline constexpr const char* kOpenAIModelInformative =
    "Type the name of the model to ask. Leave it empty for gpt-4o.";
inline constexpr const char* kNotAnAddress = "Not an http or https address, kept the old one: ";

// The texts of the AI services that the menu edits.
enum class ServiceSetting { openAIEndpoint, openAIModel, ollamaAddress, llamaCppAddress };

// A text-entry dialog prefilled with the setting; "Save" stores the text (an empty one brings
// the usual value back) and saves the settings. An address must be an http or https one; any
// other text is logged and changes nothing. Answers whether the setting changed. Main thread.
bool editServiceSetting(Dialogs& dialogs, Settings& settings, Logger& logger, ServiceSetting which);

}  // namespace orlo
