#pragma once

#include <vector>

#include "core/ai/image_describer.hpp"
#include "core/feedback/speech_output.hpp"
#include "core/feedback/tone_player.hpp"
#include "core/scan/background_recognizer.hpp"
#include "core/scan/navigation_commands.hpp"
#include "core/scan/target_capture.hpp"
#include "core/scan/window_scan.hpp"
#include "core/shortcuts/command_table.hpp"

namespace orlo {

// What the scan feature works with.
struct ScanFeatureServices {
    MainThread& mainThread;  // the platform's: recognition may finish after the feature is gone
    TaskRunner& recognitionRunner;
    TextRecognizer& texts;
    RectangleDetector& rectangles;
    TargetCapture& capture;
    NavigationState& navigation;
    Settings& settings;
    Logger& logger;
    SpeechOutput& speech;
    TonePlayer& tones;
    Pointer& pointer;
    ImageDescriber& describer;  // "Identify Object" hands the item's picture to it
    CommandGate& gate;
    CommandTable& commands;
};

// "OCR Window", "OCR VOCursor" and the navigation keys: the scan of a window or of the screen
// reader's focus and the walk through its result.
class ScanFeature {
  public:
    explicit ScanFeature(ScanFeatureServices services);

  private:
    BackgroundRecognizer recognizer_;
    WindowScan scan_;
    NavigationCommands moves_;
    std::vector<CommandTable::Registration> handlers_;  // last: they go before what they call
};

}  // namespace orlo
