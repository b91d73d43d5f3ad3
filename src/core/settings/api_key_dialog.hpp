#pragma once

#include "core/settings/settings.hpp"
#include "core/support/logger.hpp"
#include "platform/dialogs.hpp"
#include "platform/secret_store.hpp"

namespace orlo {

inline constexpr const char* kApiKeyMessage = "OpenAI API Key";
inline constexpr const char* kApiKeyInformative = "Type your OpenAI API key below:";
inline constexpr const char* kApiKeyPlaceholder = "API Key";
inline constexpr const char* kApiKeyStored = "API key stored successfully.";
inline constexpr const char* kApiKeyStoreFailed = "Failed to store API key with error: ";

// The "OpenAI API Key..." dialog, also opened before an OpenAI request without a key: on
// "Save" the typed text (also an empty one) becomes the key for this run and goes to the
// keyring. The key itself is never logged. Main thread only.
void presentApiKeyInputDialog(Dialogs& dialogs, Settings& settings, SecretStore& secrets,
                              Logger& logger);

}  // namespace orlo
