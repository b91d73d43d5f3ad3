#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/image.hpp"

namespace orlo {

// Writes the files the user asks Orlo to save: each one whole or not at all, since a file
// half written over an older one would lose both.
class FileWriter {
  public:
    virtual ~FileWriter() = default;
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Writes the bytes of the text as they are (UTF-8) to the file, replacing one that is
    // there; nothing on success, else why not in plain words.
    virtual std::optional<std::string> writeText(const std::filesystem::path& file,
                                                 std::string_view text) = 0;
    // Writes the image as a PNG file, replacing one that is there; nothing on success, else
    // why not in plain words.
    virtual std::optional<std::string> writePng(const std::filesystem::path& file,
                                                const Image& image) = 0;
};

}  // namespace orlo
