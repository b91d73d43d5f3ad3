/*
 * Reads the text of a picture by finding its runs on the calling thread, having the engines read
 * the cropped runs as separate jobs, and turning the phrases gathered per run into observations.
 */
#include "linux/recognition/tesseract_recognizer.hpp"

#include <algorithm>
#include <thread>

#include "linux/recognition/picture_runs.hpp"

namespace orlo::linux_backend {
namespace {

constexpr std::size_t kMostEngines = 2;

}  // namespace

std::size_t TesseractRecognizer::defaultEngines() {
    // hardware_concurrency() may return 0 when the core count is unknown; the clamp makes that 1,
    // while 8 cores give 2.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostEngines);
}

TesseractRecognizer::TesseractRecognizer() : TesseractRecognizer(Options{}) {}
TesseractRecognizer::TesseractRecognizer(Options options)
    : options_(std::move(options)), engines_(options_.language, options_.engines) {}

std::optional<std::vector<std::shared_ptr<const TextObservation>>>
TesseractRecognizer::recognizeText(const Image& image) {
    // The runs are found while the engines load.
    const PictureRuns found = findPictureRuns(image);
    if (!engines_.waitUntilReady()) return std::nullopt;

    const std::vector<std::size_t> order = found.largestFirst();
    // Slots are indexed by run, not by job, so jobs on different threads write to different
    // elements and the phrases stay in run order whichever job finishes first.
    std::vector<std::vector<ReadPhrase>> read(found.runs.size());
    engines_.forEach(order.size(), [&](TesseractEngine& engine, std::size_t job) {
        const std::size_t run = order[job];
        const ReadableCrop crop = found.crop(run, options_.scale);
        const auto readAnew = [&] { return engine.readPhrases(crop); };
        read[run] = options_.reuseReadRuns ? readRuns_.read(crop, readAnew) : readAnew();
    });
    return observationsOf(read, found.imageSize);
}

}  // namespace orlo::linux_backend
