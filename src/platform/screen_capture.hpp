#pragma once

#include <optional>
#include <string>

#include "core/support/geometry.hpp"
#include "core/support/image.hpp"

namespace orlo {

// What a capture gave: the picture and the screen area it shows, or why there is none.
struct ScreenShot {
    std::optional<Image> image;
    Rect area;                                // screen points actually imaged
    std::optional<std::string> displayError;  // the displays could not be listed
};

// Takes pictures of the screen.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    ScreenCapture() = default;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Images the area (screen points, origin top left) clipped to the screen; no image when
    // nothing of it lies on the screen or its size is not positive.
    virtual ScreenShot capture(const Rect& area) = 0;
};

}  // namespace orlo
