#include "linux/platform/leptonica_image_files.hpp"

#include "linux/recognition/image_file.hpp"

namespace orlo::linux_backend {

std::optional<Image> LeptonicaImageFiles::load(const std::filesystem::path& file) {
    return loadImageFile(file);
}

}  // namespace orlo::linux_backend
