#pragma once

#include <memory>

#include "core/support/image.hpp"

namespace orlo {

// The AI description entry used by "Ask", by opening an image file and by "Identify Object".
class ImageDescriber {
  public:
    virtual ~ImageDescriber() = default;
    ImageDescriber() = default;
    ImageDescriber(const ImageDescriber&) = delete;
    ImageDescriber& operator=(const ImageDescriber&) = delete;

    // Asks the selected engine about the image, or about a fresh capture of the current scan
    // target when there is none; the answer is spoken later. Main thread only.
    virtual void askAboutImage(std::shared_ptr<const Image> image) = 0;
};

}  // namespace orlo
