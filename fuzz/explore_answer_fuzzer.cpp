// An Explore answer: the fenced JSON found in free text, decoded into areas, each logged and
// turned into a navigable item, and the items ordered into lines as the navigation does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ai/explore.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/observation.hpp"
#include "core/scan/reading_order.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const auto fenced = orlo::extractFencedJson(answer);
    if (!fenced) return 0;
    std::vector<orlo::GPTObservation> areas;
    try {
        areas = orlo::decodeAreas(*fenced);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    std::vector<orlo::Observation> items;
    for (const auto& area : areas) {
        (void)orlo::areaLogLine(area);
        if (auto item = orlo::observationFromArea(area)) items.push_back(std::move(*item));
    }
    std::vector<orlo::Line> lines;
    orlo::orderIntoLines(std::move(items), lines);
    return 0;
}
