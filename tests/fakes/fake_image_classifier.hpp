#pragma once

#include <optional>
#include <vector>

#include "platform/image_classifier.hpp"

namespace orlo::fakes {

// Answers the classes the test put in; records the size of every picture it was shown.
class FakeImageClassifier final : public ImageClassifier {
  public:
    std::optional<std::vector<Classification>> classify(const Image& image) override {
        shown.push_back({image.width, image.height});
        return result;
    }
    std::optional<std::vector<Classification>> result = std::vector<Classification>{};
    std::vector<std::pair<int, int>> shown;
};

}  // namespace orlo::fakes
