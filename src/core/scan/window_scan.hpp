#pragma once

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/target_capture.hpp"
#include "core/settings/settings.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/support/logger.hpp"
#include "platform/text_recognizer.hpp"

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
    TextRecognizer& texts;
    RectangleDetector& rectangles;
};

// The scan that "OCR Window", "OCR VOCursor" and Auto Scan run: capture the target,
// recognise it, put the result in reading order and start navigating it. Main thread only.
class WindowScan {
  public:
    explicit WindowScan(WindowScanServices services) : s_(services) {}

    // The whole workflow; what the user must know is spoken.
    void scan();

  private:
    WindowScanServices s_;
};

}  // namespace orlo
