#pragma once

#include <functional>
#include <memory>

namespace orlo {

// A watch on the mouse; the clicks stop being reported once the handle is gone.
class ClickWatch {
  public:
    virtual ~ClickWatch() = default;
    ClickWatch() = default;
    ClickWatch(const ClickWatch&) = delete;
    ClickWatch& operator=(const ClickWatch&) = delete;
};

// Sees clicks made anywhere on the screen without taking them from the application clicked.
class ClickMonitor {
  public:
    virtual ~ClickMonitor() = default;
    ClickMonitor() = default;
    ClickMonitor(const ClickMonitor&) = delete;
    ClickMonitor& operator=(const ClickMonitor&) = delete;

    // Reports every press of the left mouse button to `clicked` on the main thread while the
    // handle lives; nothing when the desktop refuses to report clicks. Main thread only.
    [[nodiscard]] virtual std::unique_ptr<ClickWatch> watchLeftClicks(
        std::function<void()> clicked) = 0;
};

}  // namespace orlo
