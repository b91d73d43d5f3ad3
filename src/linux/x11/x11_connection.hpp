#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace orlo::linux_backend {

// Frees what xcb hands out with malloc: replies and errors.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection of its own, for a backend that reads events on another thread.
struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionHandle = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// A property read from a window: the reply, or the X error code that came instead (0 with
// no reply means the connection broke).
struct XcbProperty {
    XcbReply<xcb_get_property_reply_t> reply;
    std::uint8_t errorCode = 0;

    bool present() const { return reply && reply->type != XCB_ATOM_NONE; }
    std::string bytes() const;
};

// One connection to the X server with its first screen and the EWMH atoms; the backends
// that read windows, capture the screen and move the pointer share it on the main thread.
class X11Connection {
  public:
    // Connects to the display (null: $DISPLAY); check `connected` afterwards.
    explicit X11Connection(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // False when there is no server or the connection broke since.
    bool connected() const;
    // Why `connected` is false, for the log.
    std::string problem() const;

    xcb_connection_t* get() const { return connection_.get(); }
    const xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : xcb_window_t{XCB_WINDOW_NONE}; }
    xcb_ewmh_connection_t* ewmh() { return ewmhReady_ ? &ewmh_ : nullptr; }

    // Asks for a property without waiting; `longLength` counts 32-bit units.
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type = XCB_ATOM_ANY,
                                              std::uint32_t longLength = 4096);
    XcbProperty property(xcb_get_property_cookie_t cookie);

  private:
    XcbConnectionHandle connection_;
    bool opened_ = false;
    const xcb_screen_t* screen_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
};

}  // namespace orlo::linux_backend
