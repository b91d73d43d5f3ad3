#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/support/image.hpp"

namespace orlo::linux_backend {

// Decodes a PNG or JPEG file (anything Leptonica reads) into an RGBA image; nothing when the
// file is missing or cannot be decoded. A picture larger than any screen or camera gives is
// refused before it is decoded, with the sentence that says so in `refusal`.
std::optional<Image> loadImageFile(const std::filesystem::path& path,
                                   std::string* refusal = nullptr);

}  // namespace orlo::linux_backend
