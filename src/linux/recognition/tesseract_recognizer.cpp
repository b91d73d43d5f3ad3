#include "linux/recognition/tesseract_recognizer.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "linux/recognition/screen_text_layout.hpp"

namespace orlo::linux_backend {
namespace {

// Runs are scaled up to about this height: measured on the sample set, twice the size of
// ordinary 9-10 pt screen text reads as well as three times and faster; tiny text gets three
// times, headings stay as they are.
constexpr int kTargetLineHeight = 28;
constexpr int kMaxScale = 4;
// Paper added around the picture before its runs are found.
constexpr int kEdgePadding = 4;
constexpr std::size_t kMostEngines = 2;
// Loading an engine costs about as much as reading a hundred glyph cells. A second engine
// always costs that much processor time more and shortens the wait only on a quiet machine,
// so a one-shot scan loads it only for a picture with much text (measured on the sample set:
// a dialog holds 70 to 130 cells, a busy 1280x800 window 300 to 600, a table of small
// text 1100).
constexpr double kCellsWorthAnotherEngine = 400;

int chosenScale(int requested, int lineHeight) {
    if (requested > 0) return requested;
    const int scale = static_cast<int>(
        std::lround(static_cast<double>(kTargetLineHeight) / std::max(1, lineHeight)));
    return std::clamp(scale, 1, kMaxScale);
}

// About how many glyphs the runs hold: Tesseract's line reader works through a run in
// steps of a fixed share of its height.
double glyphCells(const std::vector<TextRun>& runs) {
    double cells = 0;
    for (const TextRun& run : runs)
        cells += static_cast<double>(run.box.width) / std::max(1, run.lineHeight);
    return cells;
}

}  // namespace

void TesseractRecognizer::startLoading() {
    if (options_.othersOnDemand)
        engines_.startFirst();
    else
        engines_.start();
}

std::size_t TesseractRecognizer::defaultEngines() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostEngines);
}

TesseractRecognizer::TesseractRecognizer() : TesseractRecognizer(Options{}) {}
TesseractRecognizer::TesseractRecognizer(Options options)
    : options_(std::move(options)), engines_(options_.language, options_.engines) {}

std::optional<std::vector<std::shared_ptr<const TextObservation>>>
TesseractRecognizer::recognizeText(const Image& image) {
    std::vector<std::shared_ptr<const TextObservation>> observations;
    if (image.empty() ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        return engines_.waitUntilReady() ? std::optional(observations) : std::nullopt;

    cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.pixels.data()),
                 image.stride);
    cv::Mat gray;
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    const cv::Mat page = withPaperBorder(gray, kEdgePadding);
    const std::vector<TextRun> runs = findTextRuns(page);
    if (options_.othersOnDemand && glyphCells(runs) > kCellsWorthAnotherEngine) engines_.start();
    // The runs are found while the first engine loads.
    if (!engines_.waitUntilReady()) return std::nullopt;

    // The largest runs go first, so that no engine is left with a long one at the end.
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runs[a].box.area() > runs[b].box.area();
    });
    std::vector<std::vector<std::shared_ptr<const TextObservation>>> read(runs.size());
    engines_.forEach(runs.size(), [&](TesseractEngine& engine, std::size_t job) {
        const std::size_t index = order[job];
        const TextRun& run = runs[index];
        ReadableCrop crop = readableCrop(page, run, chosenScale(options_.scale, run.lineHeight));
        crop.origin -= cv::Point(kEdgePadding, kEdgePadding);
        read[index] = engine.read(crop, {image.width, image.height});
    });
    for (auto& phrases : read)
        observations.insert(observations.end(), std::make_move_iterator(phrases.begin()),
                            std::make_move_iterator(phrases.end()));
    return observations;
}

}  // namespace orlo::linux_backend
