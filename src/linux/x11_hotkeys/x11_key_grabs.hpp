#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orlo::linux_backend {

// A key event that reached Orlo through one of its key grabs.
struct GrabbedKey {
    bool press = true;
    std::uint8_t keycode = 0;
    std::uint16_t state = 0;  // X modifier bits in force when the key went down or up
    xcb_timestamp_t time = 0;
    bool repeat = false;  // the server marked it as auto-repeat
    // False for a release that reached Orlo outside its grabs (a menu of Orlo's holds the
    // keyboard): it still ends the press, but belongs to whoever holds the keyboard.
    bool throughGrab = true;
};

// One way of taking key combinations from the X server for Orlo's hot keys.
class X11KeyGrabs {
  public:
    virtual ~X11KeyGrabs() = default;
    X11KeyGrabs() = default;
    X11KeyGrabs(const X11KeyGrabs&) = delete;
    X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

    // Takes the key with each of the modifier sets; false when another program holds it.
    virtual bool grab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) = 0;
    // Gives the key with each of the modifier sets back.
    virtual void ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) = 0;
    // The key event this X event carries for Orlo's grabs, or nothing for any other event.
    virtual std::optional<GrabbedKey> read(const xcb_generic_event_t* event) = 0;
    // A short name for logs and figures ("core", "XInput2").
    virtual const char* name() const = 0;
};

// Core passive grabs on the root window. Activating one gives the focused window a focus-out
// and focus-in (mode NotifyGrab), which GTK turns into a window deactivation that screen
// readers announce; used where XInput2 is missing.
std::unique_ptr<X11KeyGrabs> coreKeyGrabs(xcb_connection_t* connection, xcb_window_t root);

// XInput2 passive grabs on every physical (slave) keyboard. The server lets a grabbed slave
// float off its master for the length of the grab, so the master keyboard, and with it the
// focused window, sees neither the key nor any focus change. Nothing when the server has no
// XInput 2.2.
std::unique_ptr<X11KeyGrabs> xinputKeyGrabs(xcb_connection_t* connection, xcb_window_t root);

}  // namespace orlo::linux_backend
