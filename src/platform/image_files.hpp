#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/support/image.hpp"

namespace orlo {

// A picture file as read: the picture, or nothing and, when the file was refused rather than
// simply not a picture, the plain sentence that says why.
struct LoadedPicture {
    std::optional<Image> image;
    std::string refusal;
};

// Picture files on disk, decoded by a library (never by hand).
class ImageFiles {
  public:
    virtual ~ImageFiles() = default;
    ImageFiles() = default;
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    // The picture in the file, or nothing when it is not a picture this platform can read or
    // is larger than any screen or camera gives.
    virtual LoadedPicture load(const std::filesystem::path& file) = 0;
};

}  // namespace orlo
