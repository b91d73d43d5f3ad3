#pragma once

#include <vector>

#include "core/scan/observation.hpp"
#include "core/support/logger.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo {

inline constexpr const char* kObjectValue = "OBJECT";

// Turns a picture into items: every recognised text in the recognizer's order, then, while
// detectObject is on, an "OBJECT" item for each rectangle that touches no text. A failed text
// request, or a failed rectangle request while detection is on, gives no items at all.
std::vector<Observation> recognize(const Image& image, TextRecognizer& texts,
                                   RectangleDetector& rectangles, bool detectObject,
                                   Logger& logger);

}  // namespace orlo
