#pragma once

#include <optional>

#include <opencv2/core.hpp>

#include "core/support/image.hpp"

namespace orlo::linux_backend {

// The picture in 8-bit grey, which is all that finding text and outlines looks at. Nothing for an
// empty picture or one whose pixels fall short of its size.
std::optional<cv::Mat> greyOf(const Image& image);

}  // namespace orlo::linux_backend
