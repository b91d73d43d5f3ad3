#pragma once

#include <string>

#include "platform/image_encoder.hpp"

namespace orlo::fakes {

// "Encodes" an image as the text "JPEG <width>x<height>", or fails when told to.
class FakeImageEncoder final : public ImageEncoder {
  public:
    std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image& image) override {
        ++calls;
        if (failing) return std::nullopt;
        const std::string text =
            "JPEG " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    bool failing = false;
    int calls = 0;
};

}  // namespace orlo::fakes
