#pragma once

#include <filesystem>
#include <optional>

#include "core/support/image.hpp"

namespace orlo {

// Picture files on disk, decoded by a library (never by hand).
class ImageFiles {
  public:
    virtual ~ImageFiles() = default;
    ImageFiles() = default;
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    // The picture in the file, or nothing when it is not a picture this platform can read.
    virtual std::optional<Image> load(const std::filesystem::path& file) = 0;
};

}  // namespace orlo
