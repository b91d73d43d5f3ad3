#pragma once

#include <vector>

#include "core/camera/camera_capture.hpp"
#include "core/camera/realtime_ocr.hpp"
#include "core/shortcuts/command_table.hpp"

namespace orlo {

// What the camera and live-recognition feature works with.
struct CameraFeatureServices {
    CameraCaptureServices camera;
    RealtimeOcrServices realtime;
    CommandTable& commands;
};

// "Capture Camera" and "Realtime OCR": a photo with an attached camera, and the live
// recognition of a screen area.
class CameraFeature {
  public:
    explicit CameraFeature(CameraFeatureServices services);

  private:
    CameraCapture camera_;
    RealtimeOcr realtime_;
    std::vector<CommandTable::Registration> handlers_;  // last: they go before what they call
};

}  // namespace orlo
