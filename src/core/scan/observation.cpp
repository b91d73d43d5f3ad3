#include "core/scan/observation.hpp"

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

const nlohmann::json& requireKey(const nlohmann::json& json, const char* key) {
    // at() throws out_of_range for a missing key, which callers report as a decoding failure.
    return json.at(key);
}

std::string requireString(const nlohmann::json& json, const char* key) {
    const auto& value = requireKey(json, key);
    if (!value.is_string()) {
        throw nlohmann::json::type_error::create(
            302, std::string("\"") + key + "\" must be a string", &value);
    }
    return value.get<std::string>();
}

}  // namespace

void from_json(const nlohmann::json& json, GPTObservation& area) {
    if (!json.is_object()) {
        throw nlohmann::json::type_error::create(302, "an area must be an object", &json);
    }
    area.label = requireString(json, "label");

    const auto& uid = requireKey(json, "uid");
    // A float such as 3.0 is not integral for a strict decoder, just as a string is not.
    if (!uid.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, "\"uid\" must be an integral number", &uid);
    }
    area.uid = uid.get<std::int64_t>();

    area.description = requireString(json, "description");
    area.content = requireString(json, "content");

    const auto& box = requireKey(json, "boundingBox");
    if (!box.is_array()) {
        throw nlohmann::json::type_error::create(302, "\"boundingBox\" must be an array", &box);
    }
    area.boundingBox.clear();
    area.boundingBox.reserve(box.size());
    for (const auto& number : box) {
        if (!number.is_number()) {
            throw nlohmann::json::type_error::create(302, "\"boundingBox\" must hold numbers",
                                                     &number);
        }
        area.boundingBox.push_back(number.get<float>());
    }
}

std::optional<Observation> observationFromArea(const GPTObservation& area) {
    if (area.boundingBox.size() < 4) return std::nullopt;
    Observation item;
    item.boundingBox =
        Rect{area.boundingBox[0], area.boundingBox[1], area.boundingBox[2], area.boundingBox[3]};
    item.value = area.label + "\n" + area.content + "\n" + area.description;
    item.gptObservation = area;
    return item;
}

}  // namespace orlo
