#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "linux/x11/x11_connection.hpp"
#include "platform/window_system.hpp"

namespace orlo::linux_backend {

// The window system on X11: the front application from the EWMH active window (the input
// focus without an EWMH window manager), its windows from the client list, titles from
// _NET_WM_NAME or WM_NAME and frames in root coordinates with the decorations. X11 lets
// every client read every window, so access is always granted.
class X11WindowSystem final : public WindowSystem {
  public:
    explicit X11WindowSystem(X11Connection& connection) : x_(connection) {}

    bool isTrusted() override { return true; }
    std::optional<Application> frontmostApplication() override;
    std::vector<WindowId> windows(const Application& application) override;
    AttributeValue title(WindowId window) override;
    std::optional<Rect> frame(WindowId window) override;

    // The X error codes a title read can end with, as attribute errors (0: no reply at all).
    static AttributeError attributeError(std::uint8_t errorCode);

  private:
    bool managedByEwmh();
    std::optional<xcb_window_t> activeWindow();
    std::optional<xcb_window_t> focusWindow();
    std::vector<std::optional<std::int64_t>> processIds(const std::vector<xcb_window_t>& windows);
    std::string applicationName(xcb_window_t window, std::optional<std::int64_t> processId);

    X11Connection& x_;
};

}  // namespace orlo::linux_backend
