/*
 * Runs the cursor script and turns its printed text into a screen rectangle. The text is cut at
 * commas, each piece is read as a number, and the first four are taken as left, top, right and
 * bottom edges. A script that cannot be found, does not start or prints no output, or too few
 * numbers, gives no rectangle.
 */
#include "core/scan/voiceover_cursor.hpp"

#include <charconv>
#include <vector>

namespace orlo {

namespace {

constexpr const char* kOutputError = "Output Error: ";

// A piece as a decimal number, or 0 when the whole piece is not one; blanks are not
// trimmed, so " 20" reads as 0.
double numberOrZero(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        // from_chars reads a minus but no plus, so one plus is removed by hand. "+5" gives 5,
        // while "+-5" must be refused here or it would read as -5.
        if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) return 0;
    }
    if (piece.empty()) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Text left over after the number spoils the whole piece: "12px" gives 0, not 12.
    if (error != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

}  // namespace

std::optional<std::string> runScriptResource(ScriptRunner& scripts, Logger& logger,
                                             std::string_view name) {
    const auto location = scripts.locate(name);
    if (!location) return std::nullopt;
    logger.log(*location);
    ScriptRun run = scripts.run(name);
    if (!run.started) return std::nullopt;
    if (run.output) {
        logger.log(*run.output);
        // Output wins over any error text, which is logged only when there is no output.
        return std::move(run.output);
    }
    logger.log(kOutputError + run.error.value_or("nil"));
    return std::nullopt;
}

std::optional<Rect> voiceOverCursorRect(ScriptRunner& scripts, Logger& logger) {
    const auto out = runScriptResource(scripts, logger, kCursorScript);
    if (!out) return std::nullopt;

    std::vector<double> numbers;
    std::string_view rest = *out;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // Empty pieces are dropped and later numbers move up, so "10,,20" gives two numbers. An
        // unreadable piece keeps its place as 0.
        if (!piece.empty()) numbers.push_back(numberOrZero(piece));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() < 4) return std::nullopt;

    const double left = numbers[0], top = numbers[1], right = numbers[2], bottom = numbers[3];
    // Edges become a size: "100,50,300,90" gives x 100, y 50, width 200 and height 40.
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace orlo
