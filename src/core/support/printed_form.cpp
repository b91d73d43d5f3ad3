#include "core/support/printed_form.hpp"

#include <charconv>
#include <cmath>

namespace orlo {

std::string printedNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Plain decimals from 1e-4 up to 2^53, scientific notation beyond, as the log readers
    // of the original program are used to.
    const double magnitude = std::fabs(value);
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value,
                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string printedPoint(Point point) {
    return "(" + printedNumber(point.x) + ", " + printedNumber(point.y) + ")";
}

std::string printedRect(const Rect& rect) {
    return "(" + printedNumber(rect.x) + ", " + printedNumber(rect.y) + ", " +
           printedNumber(rect.width) + ", " + printedNumber(rect.height) + ")";
}

}  // namespace orlo
