#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/geometry.hpp"
#include "platform/text_observation.hpp"

namespace orlo {

// One area of an AI segmentation answer, decoded strictly from the model's JSON.
struct GPTObservation {
    std::string label;
    std::int64_t uid = 0;
    std::string description;
    std::string content;
    std::vector<float> boundingBox;

    friend bool operator==(const GPTObservation&, const GPTObservation&) = default;
};

// Strict decoding: all five keys required, "uid" integral, "boundingBox" an array of numbers,
// the rest strings; further keys ignored. Throws nlohmann::json::exception otherwise.
void from_json(const nlohmann::json& json, GPTObservation& area);

// One navigable item: recognised text, an "OBJECT" box, or an AI area.
struct Observation {
    Rect boundingBox;  // normalised to the image, origin at its lower-left corner
    std::string value;
    std::shared_ptr<const TextObservation> vnObservation;
    std::optional<GPTObservation> gptObservation;
};

// The item an AI area becomes; nothing when its box has fewer than four numbers.
std::optional<Observation> observationFromArea(const GPTObservation& area);

}  // namespace orlo
