/*
 * Answers text and rectangle requests without looking at the image: each detector counts the call
 * and returns a copy of its `result`, an empty list until a test changes it. Copies of the text
 * result share the same observations, whose character boxes are computed on demand from the whole
 * box.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_recognizer.hpp"

namespace orlo::fakes {

// A recognised text with evenly spaced character boxes (one per byte of ASCII text).
class FakeTextObservation final : public TextObservation {
  public:
    FakeTextObservation(std::string text, Rect box) : text_(std::move(text)), box_(box) {}
    Rect boundingBox() const override { return box_; }
    std::string bestString() const override { return text_; }
    std::optional<Rect> boundingBoxOfRange(std::size_t begin, std::size_t end) const override {
        // Also keeps the division below from meeting an empty text, since begin < end <= size
        // needs at least one byte.
        if (begin >= end || end > text_.size()) return std::nullopt;
        // For "abcd" in a box at x 10, width 40, each byte gets 10, so range 1 to 3 starts at x 20
        // and is 20 wide.
        const double width = box_.width / static_cast<double>(text_.size());
        return Rect{box_.x + width * static_cast<double>(begin), box_.y,
                    width * static_cast<double>(end - begin), box_.height};
    }

  private:
    std::string text_;
    Rect box_;
};

// Answers whatever the test put in; nothing models a failed request.
class FakeTextRecognizer final : public TextRecognizer {
  public:
    std::optional<std::vector<std::shared_ptr<const TextObservation>>> recognizeText(
        const Image&) override {
        ++calls;
        return result;
    }
    void add(std::string text, Rect box) {
        if (!result) result.emplace();
        result->push_back(std::make_shared<FakeTextObservation>(std::move(text), box));
    }
    std::optional<std::vector<std::shared_ptr<const TextObservation>>> result =
        std::vector<std::shared_ptr<const TextObservation>>{};
    int calls = 0;
};

class FakeRectangleDetector final : public RectangleDetector {
  public:
    std::optional<std::vector<Rect>> detectRectangles(const Image&) override {
        ++calls;
        return result;
    }
    std::optional<std::vector<Rect>> result = std::vector<Rect>{};
    int calls = 0;
};

}  // namespace orlo::fakes
