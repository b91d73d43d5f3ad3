#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/target_capture.hpp"
#include "core/support/feature_tasks.hpp"
#include "core/support/logger.hpp"
#include "core/support/task_runner.hpp"
#include "platform/main_thread.hpp"
#include "platform/screen_capture.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo {

inline constexpr const char* kRealtimeStarted = "RealTime OCR started.";
inline constexpr const char* kRealtimeStopping = "Stopping RealTime OCR.";

// What real-time OCR works with. The screen and the recognizer are its own, used only on its
// runner, so that it never waits for a scan nor holds one up.
struct RealtimeOcrServices {
    MainThread& mainThread;  // the platform's: a round may finish after the feature is gone
    TaskRunner& runner;
    ScreenCapture& screen;
    TextRecognizer& texts;
    TargetCapture& capture;  // finds the watched area, on the main thread
    NavigationState& navigation;
    SpeechOutput& speech;
    Logger& logger;
    // The pause between the end of one round and the start of the next.
    std::chrono::milliseconds pause = std::chrono::milliseconds(500);
};

// "Realtime OCR": watches the target's screen area, fixed when it starts, and speaks every
// word that is new there until it is switched off. Each round (capture, recognition, the
// difference) runs on the runner; the pause between rounds is a main-thread timer, so that
// switching off or quitting ends it at once. A picture that has not changed since the last
// round is not read again. The switch lives on the main thread.
class RealtimeOcr {
  public:
    explicit RealtimeOcr(RealtimeOcrServices services);
    ~RealtimeOcr();  // a round still running is dropped
    RealtimeOcr(const RealtimeOcr&) = delete;
    RealtimeOcr& operator=(const RealtimeOcr&) = delete;

    // The command: switches it on (taking the target area now) or off.
    void toggle();
    // Whether it is switched on; it stays on when no target area was found, until the next
    // command switches it off.
    bool on() const { return on_; }

  private:
    struct Loop;
    struct Round {
        std::shared_ptr<const Image> picture;  // a changed picture, for "Save Latest Image"
        std::optional<std::string> words;      // the new words, when there are any
    };

    void start();
    void stop();
    void queueRound();
    static Round runRound(Loop& loop, ScreenCapture& screen, TextRecognizer& texts);
    void finishRound(const std::shared_ptr<Loop>& loop, Round round);

    RealtimeOcrServices s_;
    FeatureTasks tasks_;
    bool on_ = false;
    std::shared_ptr<Loop> loop_;    // the running loop, if any
    std::unique_ptr<Timer> pause_;  // the wait before the next round
};

}  // namespace orlo
