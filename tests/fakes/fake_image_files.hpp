#pragma once

#include <map>

#include "platform/image_files.hpp"

namespace orlo::fakes {

// Picture files the test put in by name; any other file is not a picture.
class FakeImageFiles final : public ImageFiles {
  public:
    std::optional<Image> load(const std::filesystem::path& file) override {
        const auto found = pictures.find(file);
        if (found == pictures.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::filesystem::path, Image> pictures;
};

}  // namespace orlo::fakes
