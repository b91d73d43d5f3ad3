#pragma once

#include <cstdint>
#include <optional>

namespace orlo::linux_backend {

// The active top-level window of an X11 desktop, read and set the way pagers and screen
// readers do (EWMH _NET_ACTIVE_WINDOW), through the Qt application's xcb connection.
class X11ActiveWindow {
  public:
    // The active window, or nothing when there is none, no window manager says which, or the
    // application does not run on X11.
    static std::optional<std::uint32_t> current();
    // Asks the window manager to activate the window (raising it and giving it the focus);
    // without a window manager gives it the input focus directly.
    static void activate(std::uint32_t window);
};

}  // namespace orlo::linux_backend
