#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/support/image.hpp"
#include "platform/text_observation.hpp"

namespace orlo {

// Finds the text in an image, as a sighted reader would see it: one observation per label or
// phrase. Blocks the calling thread while it works.
class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    TextRecognizer() = default;
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The texts in the engine's order (possibly none), or nothing when the engine failed.
    virtual std::optional<std::vector<std::shared_ptr<const TextObservation>>> recognizeText(
        const Image& image) = 0;
};

// Finds the outlines of controls (buttons, fields, icons, tiles) in an image.
class RectangleDetector {
  public:
    virtual ~RectangleDetector() = default;
    RectangleDetector() = default;
    RectangleDetector(const RectangleDetector&) = delete;
    RectangleDetector& operator=(const RectangleDetector&) = delete;

    // At most 1000 normalised boxes (origin lower left) in a stable order, or nothing when
    // detection failed.
    virtual std::optional<std::vector<Rect>> detectRectangles(const Image& image) = 0;
};

}  // namespace orlo
