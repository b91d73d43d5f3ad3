/*
 * Decodes one area of a model's JSON answer and turns it into a navigable item. The decoder
 * fetches each key through helpers that throw nlohmann's own exceptions for a missing key or a
 * wrong type, so a caller has one family of errors to catch. The conversion to an item is separate
 * and does not throw for a short box; it returns nothing instead.
 */
#include "core/scan/observation.hpp"

#include <cmath>
#include <cstdint>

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

// Models write 3 or 3.0 alike; a number that is not whole or does not fit is refused rather
// than wrapped into another area's number.
std::int64_t integralUid(const nlohmann::json& uid) {
    // 2^63 is exact as a double while INT64_MAX is not, so the range test below is half open:
    // -2^63 passes and 2^63 is refused.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // This test has to come first, because is_number_integer() is also true for unsigned numbers.
    // An unsigned value above INT64_MAX leaves the chain and reaches the throw.
    if (uid.is_number_unsigned()) {
        if (uid.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(uid.get<std::uint64_t>());
    } else if (uid.is_number_integer()) {
        return uid.get<std::int64_t>();
    } else if (uid.is_number_float()) {
        const double value = uid.get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && value >= -kTwoTo63 &&
            value < kTwoTo63)
            return static_cast<std::int64_t>(value);
    }
    throw nlohmann::json::type_error::create(
        302, "\"uid\" must be a whole number that fits 64 bits", &uid);
}

}  // namespace

void from_json(const nlohmann::json& json, GPTObservation& area) {
    if (!json.is_object()) {
        throw nlohmann::json::type_error::create(302, "an area must be an object", &json);
    }
    area.label = requireString(json, "label");

    area.uid = integralUid(requireKey(json, "uid"));

    area.description = requireString(json, "description");
    area.content = requireString(json, "content");

    const auto& box = requireKey(json, "boundingBox");
    if (!box.is_array()) {
        throw nlohmann::json::type_error::create(302, "\"boundingBox\" must be an array", &box);
    }
    // The numbers are appended below, so anything the passed-in area already held must go first.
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
    // Numbers after the fourth do not affect the rectangle, but they stay in the copy of the area
    // kept with the item.
    if (area.boundingBox.size() < 4) return std::nullopt;
    Observation item;
    item.boundingBox =
        Rect{area.boundingBox[0], area.boundingBox[1], area.boundingBox[2], area.boundingBox[3]};
    // Label "Button", content "OK" and description "Blue" become three lines in that order; an
    // empty field still leaves its line feed.
    item.value = area.label + "\n" + area.content + "\n" + area.description;
    item.gptObservation = area;
    return item;
}

}  // namespace orlo
