/*
 * Runs one recognition from the command line: it parses the words, starts the engine, decodes the
 * picture, reads the settings, recognises, and prints the items in reading order. Results go to
 * standard output and problems to standard error. The exit code is 2 for wrong usage, 1 when the
 * picture or the model cannot be loaded, and 0 otherwise, even when nothing was recognised.
 */
#include "linux/cli/scan_command.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/scan/reading_order.hpp"
#include "core/scan/recognition.hpp"
#include "core/settings/settings.hpp"
#include "core/support/file_logger.hpp"
#include "linux/preferences/json_file_preferences.hpp"
#include "linux/recognition/image_file.hpp"
#include "linux/recognition/one_shot_recognizer.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/xdg/xdg_directories.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kUsage = "usage: orlo scan [--json] [--] IMAGE\n";

// Drops every message.
class QuietLogger final : public Logger {
  public:
    void log(std::string_view) override {}
};

// Gives one array per line with one object per item, in the order received; no lines at all gives
// an empty "lines" array.
nlohmann::json linesAsJson(const std::vector<Line>& lines) {
    auto result = nlohmann::json::array();
    for (const Line& line : lines) {
        auto items = nlohmann::json::array();
        for (const Observation& item : line) {
            const Rect& box = item.boundingBox;
            // A brace list of pairs that start with a string becomes a JSON object, and as items
            // is an array, it is appended as one element.
            items.push_back(
                {{"value", item.value},
                 {"boundingBox",
                  {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}}}});
        }
        result.push_back(std::move(items));
    }
    return {{"lines", std::move(result)}};
}

}  // namespace

int runScanCommand(int argumentCount, char** arguments) {
    const char* file = nullptr;
    bool json = false;
    bool optionsEnded = false;  // after "--" every word is a file name, even "-name.png"
    // Options may stand before or after the file name. With "-- -a.png" the first word ends the
    // options and the second becomes the file.
    for (int i = 0; i < argumentCount; ++i) {
        if (!optionsEnded && std::strcmp(arguments[i], "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && std::strcmp(arguments[i], "--json") == 0) {
            json = true;
        } else if (!file && (optionsEnded || arguments[i][0] != '-')) {
            file = arguments[i];
        } else {
            // Reached by an unknown option, a second file name, or a lone "-" before "--".
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!file) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Recognition's diagnostics go to standard error so that standard output holds only the
    // result; what settings say about the keyring does not matter here.
    FileLogger logger(
        std::nullopt, [] { return false; }, stderr);
    QuietLogger quiet;
    // The engine loads while the picture is decoded and its runs are found.
    OneShotRecognizer texts(logger);
    // Whether loading succeeded is not known yet; waitUntilReady below tells.
    texts.startLoading();
    std::string refusal;
    const auto image = loadImageFile(file, &refusal);
    // A stated reason is printed as it is; without one the general message below names the file.
    if (!image && !refusal.empty()) {
        std::fprintf(stderr, "orlo scan: %s\n", refusal.c_str());
        return 1;
    }
    if (!image) {
        std::fprintf(stderr, "orlo scan: cannot read an image from %s\n", file);
        return 1;
    }
    // A one-shot reader leaves the user's configuration as it is, even a file it cannot read.
    JsonFilePreferences preferences(XdgDirectories::preferencesFile(),
                                    JsonFilePreferences::Access::readOnly);
    Settings settings(preferences, quiet);
    settings.load();
    // Problems with the preferences are shown but do not stop the scan.
    for (const auto& problem : preferences.takeProblems()) {
        std::fprintf(stderr, "orlo scan: %s\n", problem.c_str());
    }

    OpenCvRectangleDetector rectangles;
    std::vector<Line> lines;
    auto items = recognize(*image, texts, rectangles, settings.detectObject, logger);
    // Asked before anything is printed, so that an engine without its model ends in an error and
    // not in an empty result with code 0.
    if (!texts.waitUntilReady()) {
        std::fputs("orlo scan: cannot load the Tesseract English model\n", stderr);
        return 1;
    }
    if (!items.empty()) orderIntoLines(std::move(items), lines);

    if (json) {
        // puts adds the final newline that dump leaves out.
        std::puts(linesAsJson(lines).dump(2).c_str());
    } else {
        // resultText takes a whole navigation state, of which the lines are filled in here and the
        // rest keeps its defaults.
        NavigationState state;
        state.lines = std::move(lines);
        std::fputs(resultText(state).c_str(), stdout);
    }
    return 0;
}

}  // namespace orlo::linux_backend
