#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/support/geometry.hpp"

namespace orlo {

// One piece of recognised text as the recognizer keeps it, so that character navigation can
// ask again for the text and for where each of its characters lies.
class TextObservation {
  public:
    virtual ~TextObservation() = default;
    TextObservation() = default;
    TextObservation(const TextObservation&) = delete;
    TextObservation& operator=(const TextObservation&) = delete;

    // The normalised box of the whole text (origin lower left).
    virtual Rect boundingBox() const = 0;
    // The best candidate string, UTF-8.
    virtual std::string bestString() const = 0;
    // The normalised box (origin lower left) of the bytes [begin, end) of bestString(), or
    // nothing when the range is invalid or has no box.
    virtual std::optional<Rect> boundingBoxOfRange(std::size_t begin, std::size_t end) const = 0;
};

}  // namespace orlo
