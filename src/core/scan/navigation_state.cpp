/*
 * Joins a line's items with single spaces and ends each line, the last included, with a newline.
 */
#include "core/scan/navigation_state.hpp"

namespace orlo {

std::string resultText(const NavigationState& state) {
    std::string text;
    for (const Line& line : state.lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) text += ' ';
            text += line[i].value;
        }
        text += '\n';
    }
    return text;
}

}  // namespace orlo
