#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scan/observation.hpp"
#include "core/support/geometry.hpp"
#include "core/support/image.hpp"

namespace orlo {

using Line = std::vector<Observation>;

enum class ScanTarget : std::uint8_t { window = 0, voiceOverCursor = 1, camera = 2 };

inline constexpr const char* kUnknownApp = "Unknown App";
inline constexpr const char* kUnknownWindow = "Unknown Window";

// The current result and the cursor into it. Owned by the application object and touched
// only on the main thread; background work posts its writes there.
struct NavigationState {
    std::vector<Line> lines;
    std::int64_t lineIndex = -1;
    std::int64_t itemIndex = -1;
    std::int64_t characterIndex = -1;  // -1: before the first character
    bool navigationActive = false;
    ScanTarget scanTarget = ScanTarget::window;
    Point windowOrigin;  // screen points, origin top left
    Size windowSize;     // (0, 0): no area was found
    std::shared_ptr<const Image> capturedImage;
    std::string appName = kUnknownApp;
    std::string windowName = kUnknownWindow;
    // Counts the captures that replaced the result, so that an answer about an older picture
    // can tell it has been overtaken.
    std::uint64_t captureCount = 0;
};

// The whole result as text: each line's values joined by single blanks, then a line feed.
std::string resultText(const NavigationState& state);

}  // namespace orlo
