#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/support/image.hpp"

namespace orlo {

// One class an image classifier found in a picture.
struct Classification {
    std::string identifier;
    float confidence = 0;  // 0 to 1
    // Whether the class reaches a recall of 0.1 at a precision of 0.9 at this confidence:
    // at most one in ten pictures it is said of lacks it.
    bool dependable = false;
};

// Says what a photo shows, as a list of classes. Blocks the calling thread while it works;
// calls from several threads take turns.
class ImageClassifier {
  public:
    virtual ~ImageClassifier() = default;
    ImageClassifier() = default;
    ImageClassifier(const ImageClassifier&) = delete;
    ImageClassifier& operator=(const ImageClassifier&) = delete;

    // The classes considered, each once, or nothing when the classifier could not run.
    virtual std::optional<std::vector<Classification>> classify(const Image& image) = 0;
};

}  // namespace orlo
