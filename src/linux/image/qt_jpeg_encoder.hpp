#pragma once

#include "platform/image_encoder.hpp"

namespace orlo::linux_backend {

// JPEG files written by Qt's image plugins (libjpeg), at Qt's default quality.
class QtJpegEncoder final : public ImageEncoder {
  public:
    std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image& image) override;
};

}  // namespace orlo::linux_backend
