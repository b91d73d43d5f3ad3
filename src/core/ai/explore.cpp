/*
 * Builds the request to segment an image and reads the areas back from the model's answer. The
 * prompt demands a fenced JSON array, extractFencedJson() cuts out the text between the fences,
 * and decodeAreas() turns that into observations. Decoding is all or nothing: one bad area rejects
 * the whole answer. Prompt and reader depend on each other, so a change to the fences or the box
 * format has to be made in both.
 */
#include "core/ai/explore.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

using nlohmann::json;

constexpr const char* kPromptOpening =
    "Process the provided image by segmenting it into distinct areas with related items. Output "
    "a JSON format description for each segmented area. The JSON should include: 'label' (a "
    "concise string name), 'uid' (a unique integer identifier), 'description' (a brief "
    "explanation of the area), 'content' (a string with examples of objects within the area), "
    "and 'boundingBox' (coordinates as an array: bottom_left_x, bottom_left_y, width, height). "
    "Ensure the boundingBox coordinates are normalized between 0.0 and 1.0 relative to the "
    "image's resolution (";
constexpr const char* kPromptBetween = " width and ";
constexpr const char* kPromptClosing =
    " height), with the origin at the bottom left (0.0, 0.0). The response should start with "
    "```json and end with ```, containing only the JSON string without inline comments or "
    "extra notes. Precision in the 'boundingBox' coordinates is crucial; even one minor "
    "inaccuracy can have severe and irreversible consequences for users.";

// The line feeds are part of the markers: "```json" followed by a blank is not found, and the line
// feed before the closing fence does not end up in the JSON.
constexpr std::string_view kStartMarker = "```json\n";
constexpr std::string_view kEndMarker = "\n```";

// The shortest text that reads back as the same single-precision number, with ".0" after an
// integral value.
std::string shortestNumber(float value) {
    char buffer[64];
    // The shortest form of a float needs far less than 64 characters, so the error code is not
    // checked.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The letters recognise exponents, "nan" and "inf", which must not get a suffix: 1 becomes
    // "1.0", while "1e-05" stays as it is.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string segmentationPrompt(int width, int height) {
    // An image of 800 by 600 pixels gives "(800 width and 600 height)" inside the sentence about
    // the resolution.
    return kPromptOpening + std::to_string(width) + kPromptBetween + std::to_string(height) +
           kPromptClosing;
}

std::optional<std::string> extractFencedJson(const std::string& answer) {
    const auto start = answer.find(kStartMarker);
    if (start == std::string::npos) return std::nullopt;
    const auto begin = start + kStartMarker.size();
    // The search starts after the line feed of the opening fence. An empty block, with the closing
    // fence directly on the next line, therefore has no end marker and gives nothing.
    const auto end = answer.find(kEndMarker, begin);
    if (end == std::string::npos) return std::nullopt;
    return answer.substr(begin, end - begin);
}

std::vector<GPTObservation> decodeAreas(const std::string& jsonText) {
    const json parsed = json::parse(jsonText);
    if (!parsed.is_array()) {
        // Uses the library's own exception type, so the caller can handle a wrong shape and
        // malformed JSON with one catch.
        throw json::type_error::create(
            302, std::string("expected an array of areas, found ") + parsed.type_name(), &parsed);
    }
    std::vector<GPTObservation> areas;
    areas.reserve(parsed.size());
    for (const json& entry : parsed) {
        GPTObservation area = entry.get<GPTObservation>();
        // An area without a whole box cannot be placed on the screen.
        if (area.boundingBox.size() < 4) {
            // The number in the message counts from 0, as areas.size() is the index of the entry
            // being checked: a short box in the second area is reported as area 1. More than four
            // numbers are accepted.
            throw json::type_error::create(302,
                                           "\"boundingBox\" of area " +
                                               std::to_string(areas.size()) +
                                               " holds fewer than four numbers",
                                           &entry);
        }
        areas.push_back(std::move(area));
    }
    return areas;
}

std::string areaLogLine(const GPTObservation& area) {
    std::string box = "[";
    for (std::size_t i = 0; i < area.boundingBox.size(); ++i) {
        if (i > 0) box += ", ";
        box += shortestNumber(area.boundingBox[i]);
    }
    box += "]";
    return "Label: " + area.label + ", UID: " + std::to_string(area.uid) + ", Bounding Box: " + box;
}

}  // namespace orlo
