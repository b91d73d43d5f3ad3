#pragma once

#include <map>
#include <string>

#include "platform/image_files.hpp"

namespace orlo::fakes {

// Picture files the test put in by name, files refused with the sentence the test gave; any
// other file is not a picture.
class FakeImageFiles final : public ImageFiles {
  public:
    LoadedPicture load(const std::filesystem::path& file) override {
        if (const auto refused = refusals.find(file); refused != refusals.end()) {
            return {std::nullopt, refused->second};
        }
        const auto found = pictures.find(file);
        if (found == pictures.end()) return {};
        return {found->second, {}};
    }

    std::map<std::filesystem::path, Image> pictures;
    std::map<std::filesystem::path, std::string> refusals;
};

}  // namespace orlo::fakes
