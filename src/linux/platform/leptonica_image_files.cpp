/*
 * Loads a picture through loadImageFile, which returns the image and can fill in the refusal
 * beside it.
 */
#include "linux/platform/leptonica_image_files.hpp"

#include "linux/recognition/image_file.hpp"

namespace orlo::linux_backend {

LoadedPicture LeptonicaImageFiles::load(const std::filesystem::path& file) {
    LoadedPicture loaded;
    loaded.image = loadImageFile(file, &loaded.refusal);
    return loaded;
}

}  // namespace orlo::linux_backend
