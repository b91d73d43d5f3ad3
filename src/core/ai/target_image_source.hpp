#pragma once

#include <memory>

#include "core/support/image.hpp"

namespace orlo {

// Where the AI description gets its pictures from: the capture of the current scan target.
class TargetImageSource {
  public:
    virtual ~TargetImageSource() = default;
    TargetImageSource() = default;
    TargetImageSource(const TargetImageSource&) = delete;
    TargetImageSource& operator=(const TargetImageSource&) = delete;

    // The picture of the current scan target for an ask (the camera's last photo for the
    // camera target), leaving the navigation state as it is; nothing when there is none, after
    // telling the user where that matters. Main thread only.
    virtual std::shared_ptr<const Image> captureTargetImage() = 0;
    // The capture steps of a scan for Explore: resets the navigation state and gives the
    // navigation keys back, then keeps the target's picture as capturedImage, speaking any
    // failure. False only when Orlo may not read the windows. Main thread only.
    virtual bool captureTarget() = 0;
};

}  // namespace orlo
