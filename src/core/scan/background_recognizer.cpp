#include "core/scan/background_recognizer.hpp"

#include "core/scan/recognition.hpp"

namespace orlo {

std::unique_ptr<BackgroundRecognizer::Job> BackgroundRecognizer::recognize(
    std::shared_ptr<const Image> image, bool detectObject, Done done) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Only the platform's parts travel with the work: they outlive a recognizer that is gone
    // before its last job has finished.
    runner_.run([&texts = texts_, &rectangles = rectangles_, &mainThread = mainThread_,
                 &logger = logger_, image = std::move(image), detectObject, done = std::move(done),
                 cancelled] {
        // A job cancelled before its turn is not read at all: a newer scan is waiting.
        if (cancelled->load()) return;
        auto items = orlo::recognize(*image, texts, rectangles, detectObject, logger);
        mainThread.post([done, cancelled, items = std::move(items)]() mutable {
            if (!cancelled->load()) done(std::move(items));
        });
    });
    return std::make_unique<Job>(std::move(cancelled));
}

}  // namespace orlo
