#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture.hpp"

namespace orlo::fakes {

// A screen of the given size whose pictures are one shade (white unless the test changes it,
// to show that the screen changed); records every area asked for.
// `failing` gives no image, `displayError` a failure to list the displays.
class FakeScreenCapture final : public ScreenCapture {
  public:
    ScreenShot capture(const Rect& area) override {
        requested.push_back(area);
        ScreenShot shot;
        if (displayError) {
            shot.displayError = displayError;
            return shot;
        }
        const double left = std::max(area.x, 0.0), top = std::max(area.y, 0.0);
        const double right = std::min(area.maxX(), screen.width);
        const double bottom = std::min(area.maxY(), screen.height);
        if (failing || area.width <= 0 || area.height <= 0 || right <= left || bottom <= top)
            return shot;
        shot.area = {left, top, right - left, bottom - top};
        shot.image = Image::blank(static_cast<int>(right - left), static_cast<int>(bottom - top));
        std::fill(shot.image->pixels.begin(), shot.image->pixels.end(), shade);
        return shot;
    }

    Size screen{1920, 1080};
    std::uint8_t shade = 0xFF;
    bool failing = false;
    std::optional<std::string> displayError;
    std::vector<Rect> requested;
};

}  // namespace orlo::fakes
