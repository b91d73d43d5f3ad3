#pragma once

#include "core/support/logger.hpp"
#include "platform/cameras.hpp"

namespace orlo::linux_backend {

// The video capture devices Qt Multimedia finds (V4L2 devices through GStreamer), and one
// still photo through a QCamera and a QImageCapture. On Linux the access to a camera is the
// device file's permission: a camera that may not be opened, or that another program holds,
// is reported as such instead of a consent prompt. Needs a running Qt application.
class QtCameras final : public Cameras {
  public:
    explicit QtCameras(Logger& logger) : logger_(logger) {}

    std::vector<CameraDevice> cameras() override;
    std::optional<CameraDevice> defaultCamera() override;
    std::unique_ptr<PhotoRequest> takePhoto(const CameraDevice& camera,
                                            PhotoDelegate delegate) override;

    // The problem the platform's own words describe ("Device '/dev/video0' is busy").
    static CameraProblem problemOf(const std::string& platformWords);

  private:
    Logger& logger_;
};

}  // namespace orlo::linux_backend
