#pragma once

#include "core/support/logger.hpp"
#include "platform/click_monitor.hpp"

namespace orlo::linux_backend {

// Left clicks anywhere on the X display, from the XInput2 raw button events of the root
// window. Raw events are copies the server sends besides the normal delivery: the pointer is
// never grabbed and the click still reaches the window under it. Each watch has a connection
// of its own, read on the main thread, and closing it ends the watch.
class X11ClickMonitor final : public ClickMonitor {
  public:
    explicit X11ClickMonitor(Logger& logger) : logger_(logger) {}

    std::unique_ptr<ClickWatch> watchLeftClicks(std::function<void()> clicked) override;

  private:
    Logger& logger_;
};

}  // namespace orlo::linux_backend
