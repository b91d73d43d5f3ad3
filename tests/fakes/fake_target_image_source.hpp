#pragma once

#include <memory>

#include "core/ai/target_image_source.hpp"
#include "core/scan/navigation_state.hpp"

namespace orlo::fakes {

// Hands out the picture the test put in and counts the captures; captureTarget() behaves like
// a scan's capture (clears the result, keeps the picture as capturedImage).
class FakeTargetImageSource final : public TargetImageSource {
  public:
    explicit FakeTargetImageSource(NavigationState& navigation) : navigation_(navigation) {}

    std::shared_ptr<const Image> captureTargetImage() override {
        ++imageCaptures;
        return image;
    }
    bool captureTarget() override {
        ++targetCaptures;
        if (!trusted) return false;
        navigation_.lines.clear();
        navigation_.navigationActive = false;
        navigation_.capturedImage = image;
        navigation_.appName = appName;
        navigation_.windowName = windowName;
        return true;
    }

    std::shared_ptr<const Image> image;
    bool trusted = true;
    std::string appName = "Editor";
    std::string windowName = "notes.txt";
    int imageCaptures = 0;
    int targetCaptures = 0;

  private:
    NavigationState& navigation_;
};

}  // namespace orlo::fakes
