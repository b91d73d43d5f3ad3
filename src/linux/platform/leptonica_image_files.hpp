#pragma once

#include "platform/image_files.hpp"

namespace orlo::linux_backend {

// Picture files decoded by Leptonica, which the recognizer loads anyway.
class LeptonicaImageFiles final : public ImageFiles {
  public:
    LoadedPicture load(const std::filesystem::path& file) override;
};

}  // namespace orlo::linux_backend
