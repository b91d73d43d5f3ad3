/*
 * Reads a picture's text with one engine, loaded on a background thread while the caller finds and
 * crops the runs. After the join, this process and possibly forked copies read the crops, and the
 * results go back into run order. No lock guards engine_; the join is what makes it usable here.
 */
#include "linux/recognition/one_shot_recognizer.hpp"

#include <algorithm>

#include "linux/recognition/forked_reading.hpp"
#include "linux/recognition/picture_runs.hpp"
#include "linux/recognition/thread_limit.hpp"

namespace orlo::linux_backend {

OneShotRecognizer::OneShotRecognizer(Logger& log, std::string language, std::size_t copies)
    : log_(log), language_(std::move(language)), copies_(copies) {}

OneShotRecognizer::~OneShotRecognizer() {
    if (loading_.joinable()) loading_.join();
}

std::size_t OneShotRecognizer::defaultCopies() {
    // An unknown core count (0) or one core gives no copies; two or more cores give one, since
    // this process reads as well.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 2) - 1;
}

void OneShotRecognizer::startLoading() {
    // joinable() comes first: while it holds, the loading thread may still be writing engine_.
    if (loading_.joinable() || engine_) return;
    loading_ = std::thread([this] {
        keepOpenMpOnThisThread();
        engine_ = std::make_unique<TesseractEngine>(language_);
    });
}

bool OneShotRecognizer::waitUntilReady() {
    startLoading();
    // The copies are forked from this thread once the loading thread has ended.
    if (loading_.joinable()) loading_.join();
    return engine_ && engine_->loaded();
}

std::optional<std::vector<std::shared_ptr<const TextObservation>>> OneShotRecognizer::recognizeText(
    const Image& image) {
    // The runs are found and prepared while the engine loads.
    const PictureRuns found = findPictureRuns(image);
    // Big runs go first, so that a long one is less likely to start when the other reader is
    // already out of jobs.
    const std::vector<std::size_t> order = found.largestFirst();
    std::vector<ReadableCrop> crops;
    crops.reserve(order.size());
    for (std::size_t run : order) crops.push_back(found.crop(run, 0));
    if (!waitUntilReady()) return std::nullopt;

    keepOpenMpOnThisThread();
    const auto read = readInForkedCopies(
        *engine_, crops.size(),
        [&](TesseractEngine& engine, std::size_t job) { return engine.readPhrases(crops[job]); },
        found.glyphCells() >= kCellsWorthACopy ? copies_ : 0);
    // Jobs are numbered by size: with order {2, 0, 1}, job 0 fills byRun[2]. An unread run keeps
    // its empty entry.
    std::vector<std::vector<ReadPhrase>> byRun(found.runs.size());
    std::size_t unread = 0;
    for (std::size_t job = 0; job < read.size(); ++job) {
        if (read[job])
            byRun[order[job]] = *read[job];
        else
            ++unread;
    }
    if (unread > 0)
        log_.log(std::to_string(unread) + " of " + std::to_string(read.size()) +
                 " runs of text could not be read.");
    return observationsOf(byRun, found.imageSize);
}

}  // namespace orlo::linux_backend
