#pragma once

#include <optional>

#include "core/support/geometry.hpp"
#include "core/support/image.hpp"

namespace orlo {

// The part of the image inside the pixel rectangle (origin top left): the rectangle is first
// widened to whole pixels and cut to the image; nothing when no pixel is left.
std::optional<Image> cropImage(const Image& image, const Rect& pixels);

}  // namespace orlo
