#pragma once

#include <memory>

#include "core/feedback/speech_output.hpp"
#include "core/scan/background_recognizer.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/target_capture.hpp"
#include "core/settings/settings.hpp"
#include "core/shortcuts/command_gate.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/support/logger.hpp"

namespace orlo {

inline constexpr const char* kFinishedScanning = "Finished scanning ";
inline constexpr const char* kNothingFound = "Nothing found";

// What the window scan works with besides the capture.
struct WindowScanServices {
    TargetCapture& capture;
    NavigationState& navigation;
    Settings& settings;
    Logger& logger;
    SpeechOutput& speech;
    NavigationKeys& navigationKeys;
    BackgroundRecognizer& recognizer;
    CommandGate& gate;
};

// The scan that "OCR Window", "OCR VOCursor" and Auto Scan run: capture the target,
// recognise it off the main thread, put the result in reading order and start navigating
// it. Commands wait or are dropped while it reads. Main thread only.
class WindowScan {
  public:
    explicit WindowScan(WindowScanServices services) : s_(services) {}

    // Captures now and finishes when the picture has been read; what the user must know is
    // spoken.
    void scan();
    // Whether a picture is still being read.
    bool running() const { return job_ != nullptr; }

  private:
    void finish(std::uint64_t capture, std::vector<Observation> items);

    WindowScanServices s_;
    // Declared before the job, so the job is cancelled before the gate is released.
    CommandGate::Hold busy_;
    std::unique_ptr<BackgroundRecognizer::Job> job_;
};

}  // namespace orlo
