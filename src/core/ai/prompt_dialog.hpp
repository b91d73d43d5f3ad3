#pragma once

#include <optional>
#include <string>

#include "platform/dialogs.hpp"

namespace orlo {

inline constexpr const char* kPromptMessage = "Prompt";

// The text-entry dialog for the user prompt (before an ask) and the system prompt (from the
// menu), prefilled with the current text: the field's text after "Ok", nothing after
// "Cancel". The focus goes back to the user's window either way. Main thread only.
std::optional<std::string> runPromptDialog(Dialogs& dialogs, const std::string& currentText);

}  // namespace orlo
