/*
 * Cuts a rectangle out of an image into a new, tightly packed one, working in doubles until the
 * edges are known to lie inside the image.
 */
#include "core/support/image_crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlo {

std::optional<Image> cropImage(const Image& image, const Rect& pixels) {
    if (image.empty() || !std::isfinite(pixels.x) || !std::isfinite(pixels.y) ||
        !std::isfinite(pixels.width) || !std::isfinite(pixels.height))
        return std::nullopt;
    // A negative size measures from the other corner, as rectangles do everywhere else.
    const double left = std::min(pixels.x, pixels.x + pixels.width);
    const double right = std::max(pixels.x, pixels.x + pixels.width);
    const double top = std::min(pixels.y, pixels.y + pixels.height);
    const double bottom = std::max(pixels.y, pixels.y + pixels.height);
    // Edges round outwards: x 10.4 with width 5.2 runs to 15.6 and gives columns 10 to 15, six in
    // all. Clamping before the casts to int keeps huge coordinates from overflowing them.
    const double x0 = std::max(std::floor(left), 0.0);
    const double y0 = std::max(std::floor(top), 0.0);
    const double x1 = std::min(std::ceil(right), static_cast<double>(image.width));
    const double y1 = std::min(std::ceil(bottom), static_cast<double>(image.height));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;

    const int x = static_cast<int>(x0);
    const int y = static_cast<int>(y0);
    Image part = Image::blank(static_cast<int>(x1) - x, static_cast<int>(y1) - y);
    const std::size_t rowBytes = static_cast<std::size_t>(part.width) * 4;
    // Rows are copied singly because the source stride may be larger than the new image's.
    for (int row = 0; row < part.height; ++row)
        std::memcpy(part.pixel(0, row), image.pixel(x, y + row), rowBytes);
    return part;
}

}  // namespace orlo
