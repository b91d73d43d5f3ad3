#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlo {

// A bitmap in memory: RGBA, 8 bits a channel, rows top to bottom. Captures, camera photos
// and loaded files all arrive in this form; encoders and decoders live in the backends.
struct Image {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    std::vector<std::uint8_t> pixels;

    static Image blank(int width, int height) {
        Image image{width, height, static_cast<std::size_t>(width) * 4, {}};
        image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0xFF);
        return image;
    }
    bool empty() const { return width <= 0 || height <= 0; }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * stride +
               static_cast<std::size_t>(x) * 4;
    }
    std::uint8_t* pixel(int x, int y) {
        return pixels.data() + static_cast<std::size_t>(y) * stride +
               static_cast<std::size_t>(x) * 4;
    }
};

}  // namespace orlo
