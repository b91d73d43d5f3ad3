#pragma once

#include "platform/text_recognizer.hpp"

namespace orlo::linux_backend {

// Finds the outlines of controls (buttons, fields, icons, tiles) with OpenCV: closed outlines
// in the image's edges that fill their bounding box, with the inner and outer edge of one
// border, and an icon inside its small button, counted once.
class OpenCvRectangleDetector final : public RectangleDetector {
  public:
    std::optional<std::vector<Rect>> detectRectangles(const Image& image) override;
};

}  // namespace orlo::linux_backend
