#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/scan/observation.hpp"

namespace orlo {

inline constexpr const char* kExploreSystemPrompt =
    "You are a helpful assistant. Your response should be in JSON format.";
inline constexpr const char* kCannotExtractJson =
    "Cannot extract JSON string from the response. Try again.";
inline constexpr const char* kCannotParseJson = "Cannot parse the JSON string. Try again.";

// The request to segment an image of the given pixel size into labelled areas.
std::string segmentationPrompt(int width, int height);

// The text between the first "```json" line and the next line that starts with "```", or
// nothing when either fence is missing.
std::optional<std::string> extractFencedJson(const std::string& answer);

// Strict decoding of the areas: an array of complete area objects, each with at least four
// bounding-box numbers. Throws nlohmann::json::exception with the reason otherwise.
std::vector<GPTObservation> decodeAreas(const std::string& jsonText);

// "Label: Button, UID: 3, Bounding Box: [0.1, 0.25, 0.5, 0.3]"
std::string areaLogLine(const GPTObservation& area);

}  // namespace orlo
