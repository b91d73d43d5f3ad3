#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/support/geometry.hpp"
#include "platform/text_observation.hpp"

namespace orlo::linux_backend {

// A stretch of the string with the pixel box it was read from (top-left origin): one of
// Tesseract's symbols, or the blank between two words.
struct TextPiece {
    std::size_t begin = 0;  // byte offset into the string; a piece ends where the next begins
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const TextPiece&) const = default;
};

// A phrase Tesseract read, with the box of each of its extended grapheme clusters, so that
// any range of whole clusters has a box even where Tesseract split or merged characters.
class TesseractTextObservation final : public TextObservation {
  public:
    // `pieces` in string order; the image size turns pixel boxes into normalised ones.
    TesseractTextObservation(std::string text, const std::vector<TextPiece>& pieces, int imageWidth,
                             int imageHeight);

    Rect boundingBox() const override { return box_; }
    std::string bestString() const override { return text_; }
    // Nothing unless both ends fall on cluster boundaries and the range is not empty.
    std::optional<Rect> boundingBoxOfRange(std::size_t begin, std::size_t end) const override;

  private:
    struct Cluster {
        std::size_t begin = 0;
        std::size_t end = 0;
        Rect box;
    };

    std::string text_;
    Rect box_;
    std::vector<Cluster> clusters_;
};

}  // namespace orlo::linux_backend
