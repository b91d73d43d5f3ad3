#include "linux/x11/x11_pointer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orlo::linux_backend {

void X11Pointer::warp(Point screenPoint) {
    if (!x_.connected() || !std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return;
    // X coordinates are 16-bit; a point beyond them goes to the nearest edge.
    const auto coordinate = [](double value) {
        return static_cast<std::int16_t>(std::clamp(std::floor(value), -32768.0, 32767.0));
    };
    xcb_warp_pointer(x_.get(), XCB_WINDOW_NONE, x_.root(), 0, 0, 0, 0, coordinate(screenPoint.x),
                     coordinate(screenPoint.y));
    xcb_flush(x_.get());
}

}  // namespace orlo::linux_backend
