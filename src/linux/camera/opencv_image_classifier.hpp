#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/support/logger.hpp"
#include "platform/image_classifier.hpp"
#include "platform/text_recognizer.hpp"

namespace orlo::linux_backend {

// On-device photo analysis from what Debian packages: OpenCV's cascades (opencv-data) for
// faces, people and cats, the text recogniser for text and documents, and the picture's own
// measures for darkness, blur, overexposure and its dominant colours. Each class gets a
// confidence between 0 and 1 and counts as dependable from a threshold of its own.
class OpenCvImageClassifier final : public ImageClassifier {
  public:
    // Where Debian's opencv-data puts the cascades.
    static std::filesystem::path defaultCascades();

    OpenCvImageClassifier(TextRecognizer& texts, Logger& logger,
                          std::filesystem::path cascades = defaultCascades());
    ~OpenCvImageClassifier() override;

    // Every class measured, dependable or not (the calibration reads them all).
    std::optional<std::vector<Classification>> classify(const Image& image) override;

  private:
    struct Cascades;
    bool loadCascades();

    TextRecognizer& texts_;
    Logger& logger_;
    const std::filesystem::path folder_;
    std::mutex turn_;  // one photo at a time: the cascades are not shared between threads
    std::unique_ptr<Cascades> cascades_;
    bool loadTried_ = false;
};

}  // namespace orlo::linux_backend
