#pragma once

#include <string>

#include "core/support/geometry.hpp"

namespace orlo {

// Numbers, points and rectangles in the printed form the log lines use: the shortest text
// that reads back as the same 64-bit value, always with a decimal point or an exponent
// ("12.0", "0.25", "1e-05"); points as "(x, y)", rectangles as "(x, y, width, height)".
std::string printedNumber(double value);
std::string printedPoint(Point point);
std::string printedRect(const Rect& rect);

}  // namespace orlo
