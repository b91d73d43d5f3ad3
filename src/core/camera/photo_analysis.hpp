#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/support/logger.hpp"
#include "platform/image_classifier.hpp"

namespace orlo {

inline constexpr const char* kClassesLogPrefix = "Classes: ";
inline constexpr const char* kUnknownClasses = "Unknown";

// The dependable classes, highest confidence first, as the log shows them:
// [("face", 0.87), ("dark", 0.5)].
std::string printedClasses(const std::vector<Classification>& sorted);

// Tells the user what a photo shows: logs every dependable class by confidence and speaks the
// first five, each followed by ", " ("Unknown" when none is dependable, nothing at all when
// the classifier could not run). Returns the text spoken.
std::string reportClasses(const std::optional<std::vector<Classification>>& classes,
                          SpeechOutput& speech, Logger& logger);

}  // namespace orlo
