#pragma once

#include <filesystem>
#include <optional>

#include "core/support/image.hpp"

namespace orlo::linux_backend {

// Decodes a PNG or JPEG file (anything Leptonica reads) into an RGBA image; nothing when the
// file is missing or cannot be decoded.
std::optional<Image> loadImageFile(const std::filesystem::path& path);

}  // namespace orlo::linux_backend
