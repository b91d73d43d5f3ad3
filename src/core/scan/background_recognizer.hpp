#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/scan/observation.hpp"
#include "core/support/image.hpp"
#include "core/support/logger.hpp"
#include "core/support/task_runner.hpp"
#include "platform/main_thread.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo {

// Reads pictures off the main thread, so that speech and keys go on while a scan runs; the
// items come back on the main thread. The recognizer and detector are used only on the runner.
// Everything it is built with belongs to the platform and outlives the recognizer; pass the
// platform's main thread, not a feature's, since work may finish after the feature is gone.
class BackgroundRecognizer {
  public:
    using Done = std::function<void(std::vector<Observation> items)>;

    // One picture being read; destroying it cancels it: its items are never delivered.
    class Job {
      public:
        explicit Job(std::shared_ptr<std::atomic<bool>> cancelled)
            : cancelled_(std::move(cancelled)) {}
        ~Job() { cancelled_->store(true); }
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

      private:
        std::shared_ptr<std::atomic<bool>> cancelled_;
    };

    BackgroundRecognizer(TextRecognizer& texts, RectangleDetector& rectangles, TaskRunner& runner,
                         MainThread& mainThread, Logger& logger)
        : texts_(texts),
          rectangles_(rectangles),
          runner_(runner),
          mainThread_(mainThread),
          logger_(logger) {}

    // Starts reading; `done` runs later on the main thread unless the job is gone by then.
    [[nodiscard]] std::unique_ptr<Job> recognize(std::shared_ptr<const Image> image,
                                                 bool detectObject, Done done);

  private:
    TextRecognizer& texts_;
    RectangleDetector& rectangles_;
    TaskRunner& runner_;
    MainThread& mainThread_;
    Logger& logger_;
};

}  // namespace orlo
