/*
 * Turns a classifier's result into one log line and one utterance. reportClasses filters the
 * entries through a map keyed by identifier, sorts what is left by confidence, logs the whole list
 * through printedClasses and speaks only its beginning.
 */
#include "core/camera/photo_analysis.hpp"

#include <algorithm>
#include <charconv>
#include <map>

namespace orlo {
namespace {

constexpr std::size_t kSpokenClasses = 5;

std::string shortest(float value) {
    char buffer[32];
    // Without a format or precision, to_chars writes the fewest digits that read back as the same
    // float, whatever the locale: 0.5f gives "0.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string printedClasses(const std::vector<Classification>& sorted) {
    std::string text = "[";
    for (const Classification& entry : sorted) {
        if (text.size() > 1) text += ", ";
        text += "(\"" + entry.identifier + "\", " + shortest(entry.confidence) + ")";
    }
    return text + "]";
}

std::string reportClasses(const std::optional<std::vector<Classification>>& classes,
                          SpeechOutput& speech, Logger& logger) {
    if (!classes) return "";
    // One entry per class; a later one replaces an earlier one.
    std::map<std::string, float> kept;
    for (const Classification& entry : *classes)
        if (entry.dependable) kept[entry.identifier] = entry.confidence;
    std::vector<Classification> sorted;
    for (const auto& [identifier, confidence] : kept)
        sorted.push_back({identifier, confidence, true});
    // The map delivers identifiers in ascending order and a stable sort keeps that order among
    // equals: cat 0.5, dark 0.5, face 0.87 becomes face, cat, dark.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Classification& a, const Classification& b) {
                         return a.confidence > b.confidence;
                     });
    logger.log(kClassesLogPrefix + printedClasses(sorted));
    if (sorted.empty()) {
        speech.speak(kUnknownClasses, Announcement::interruptible);
        return "";
    }
    std::string text;
    for (std::size_t i = 0; i < std::min(kSpokenClasses, sorted.size()); ++i)
        text += sorted[i].identifier + ", ";
    speech.speak(text, Announcement::interruptible);
    return text;
}

}  // namespace orlo
