#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tesseract/baseapi.h>

#include "linux/recognition/read_words.hpp"
#include "linux/recognition/screen_text_layout.hpp"
#include "platform/text_observation.hpp"

namespace orlo::linux_backend {

// One loaded Tesseract engine (LSTM with its dictionary) reading prepared runs of screen text
// as single lines. Loading takes a few hundred milliseconds, so engines are kept; one engine
// must only be used by one thread at a time.
class TesseractEngine {
  public:
    explicit TesseractEngine(const std::string& language);
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    bool loaded() const { return api_ != nullptr; }

    // The phrases in the crop: its words on one text line, split where the gap between two
    // words is wider than the text is tall; stray strokes and doubtful lone words left out.
    std::vector<ReadPhrase> readPhrases(const ReadableCrop& crop);

  private:
    struct ApiDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter> api_;
};

// The phrases of every run, in run order, as observations, their boxes normalised to a
// picture of `imageSize`.
std::vector<std::shared_ptr<const TextObservation>> observationsOf(
    const std::vector<std::vector<ReadPhrase>>& runs, cv::Size imageSize);

}  // namespace orlo::linux_backend
