#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/file_writer.hpp"

namespace orlo::fakes {

// Files written into memory, by path; every write fails with `failure` when the test sets one.
class MemoryFileWriter final : public FileWriter {
  public:
    std::optional<std::string> writeText(const std::filesystem::path& file,
                                         std::string_view text) override {
        if (failure) return failure;
        texts[file] = std::string(text);
        return std::nullopt;
    }
    std::optional<std::string> writePng(const std::filesystem::path& file,
                                        const Image& image) override {
        if (failure) return failure;
        images[file] = image;
        return std::nullopt;
    }

    std::map<std::filesystem::path, std::string> texts;
    std::map<std::filesystem::path, Image> images;
    std::optional<std::string> failure;
};

}  // namespace orlo::fakes
