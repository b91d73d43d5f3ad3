#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/support/geometry.hpp"
#include "core/support/logger.hpp"
#include "platform/script_runner.hpp"

namespace orlo {

inline constexpr const char* kCursorScript = "VOCursor";
inline constexpr const char* kCursorAppName = "VOCursor";

// Runs the script resource of that name and gives back its text result, logging where it
// lies and what it answered (or why it did not).
std::optional<std::string> runScriptResource(ScriptRunner& scripts, Logger& logger,
                                             std::string_view name);

// The screen reader cursor's rectangle (screen points, origin top left) read from the
// cursor script's "left,top,right,bottom" answer. A capture of it is named kCursorAppName.
std::optional<Rect> voiceOverCursorRect(ScriptRunner& scripts, Logger& logger);

}  // namespace orlo
