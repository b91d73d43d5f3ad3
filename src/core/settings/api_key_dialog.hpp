#pragma once

#include "core/settings/api_key_store.hpp"
#include "core/settings/settings.hpp"
#include "platform/dialogs.hpp"

namespace orlo {

inline constexpr const char* kApiKeyMessage = "OpenAI API Key";
inline constexpr const char* kApiKeyInformative = "Type your OpenAI API key below:";
inline constexpr const char* kApiKeyPlaceholder = "API Key";

// The "OpenAI API Key..." dialog, also opened before an OpenAI request without a key: on
// "Save" the typed text (also an empty one) becomes the key for this run and goes to the
// keyring. The key itself is never logged. Main thread only.
void presentApiKeyInputDialog(Dialogs& dialogs, const Settings& settings, ApiKeyStore& apiKeys);

}  // namespace orlo
