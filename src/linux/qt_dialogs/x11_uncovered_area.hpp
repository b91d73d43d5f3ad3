#pragma once

#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>

namespace orlo::linux_backend {

// The screen area one of our windows covered, watched until what lies beneath is drawn again.
//
// It listens on an X connection of its own, so waiting needs no turn of Qt's event loop.
class X11UncoveredArea {
  public:
    // Starts watching the window's top level (the window manager's frame around it); made
    // before the window is hidden so that no drawing after the unmap goes unseen.
    explicit X11UncoveredArea(std::uint32_t window);
    ~X11UncoveredArea();
    X11UncoveredArea(const X11UncoveredArea&) = delete;
    X11UncoveredArea& operator=(const X11UncoveredArea&) = delete;

    // Returns once the top level is unmapped, its whole area has been drawn since, and no
    // drawing there followed for `quiet`; or once `limit` has passed, so that a frozen
    // program beneath cannot hold us up.
    void waitUntilRedrawn(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

  private:
    void handle(const xcb_generic_event_t& event);
    bool watching() const { return damage_ != 0; }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t topLevel_ = 0;
    std::uint32_t damage_ = 0;
    std::uint8_t damageEvent_ = 0;  // the DAMAGE extension's first event code
    QRect area_;                    // root coordinates, clipped to the screen
    bool unmapped_ = false;
    QRegion redrawn_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace orlo::linux_backend
