#pragma once

#include <memory>
#include <vector>

#include "core/ai/image_describer.hpp"

namespace orlo::fakes {

// Keeps every image handed to the AI description (null for a fresh capture).
class RecordingImageDescriber final : public ImageDescriber {
  public:
    void askAboutImage(std::shared_ptr<const Image> image) override {
        asked.push_back(std::move(image));
    }
    std::vector<std::shared_ptr<const Image>> asked;
};

}  // namespace orlo::fakes
