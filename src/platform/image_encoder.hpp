#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/support/image.hpp"

namespace orlo {

// Turns bitmaps into the compressed files the AI services accept.
class ImageEncoder {
  public:
    virtual ~ImageEncoder() = default;
    ImageEncoder() = default;
    ImageEncoder(const ImageEncoder&) = delete;
    ImageEncoder& operator=(const ImageEncoder&) = delete;

    // The image as a JPEG file with the library's default settings, or nothing when it cannot
    // be encoded. Callable from any thread.
    virtual std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image& image) = 0;
};

}  // namespace orlo
