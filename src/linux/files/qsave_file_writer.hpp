#pragma once

#include "platform/file_writer.hpp"

namespace orlo::linux_backend {

// Saved files through QSaveFile: written to a new file beside the target, flushed to disk and
// then renamed over it, so the target is either the old file or the whole new one. A target
// that is a symbolic link is written through. PNG comes from Qt's image writer.
class QSaveFileWriter final : public FileWriter {
  public:
    std::optional<std::string> writeText(const std::filesystem::path& file,
                                         std::string_view text) override;
    std::optional<std::string> writePng(const std::filesystem::path& file,
                                        const Image& image) override;
};

}  // namespace orlo::linux_backend
