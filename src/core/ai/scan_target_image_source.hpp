/*
 * Lets the AI code take pictures through the scan's TargetCapture: captureTarget passes straight
 * through, while captureTargetImage consults the shared navigation state first and speaks a failed
 * capture.
 */
#pragma once

#include "core/ai/target_image_source.hpp"
#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/target_capture.hpp"

namespace orlo {

// The AI description's pictures taken with the scan's own capture.
class ScanTargetImageSource final : public TargetImageSource {
  public:
    ScanTargetImageSource(TargetCapture& capture, NavigationState& navigation, SpeechOutput& speech)
        : capture_(capture), navigation_(navigation), speech_(speech) {}

    std::shared_ptr<const Image> captureTargetImage() override;
    bool captureTarget() override { return capture_.captureTarget(); }

  private:
    // All three are borrowed and must outlive this object.
    TargetCapture& capture_;
    NavigationState& navigation_;
    SpeechOutput& speech_;
};

}  // namespace orlo
