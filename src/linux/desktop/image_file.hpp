#pragma once

#include <filesystem>
#include <optional>

#include "core/support/image.hpp"

namespace orlo::linux_backend {

// The picture in an image file (any format Qt's image plugins read), or nothing when the
// file is not an image or cannot be decoded.
std::optional<Image> loadImageFile(const std::filesystem::path& file);

}  // namespace orlo::linux_backend
