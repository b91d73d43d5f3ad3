/*
 * Opens the X connection, finds its screen and loads the EWMH atoms, stopping at the first step
 * that fails. The fields set on the way record how far it got, and `connected` and `problem` read
 * them. Properties are read in two steps, a request that only queues and a collection that waits,
 * so callers can send several requests before the first wait.
 */
#include "linux/x11/x11_connection.hpp"

namespace orlo::linux_backend {

// Properties of 16 or 32-bit units give an empty string. NUL bytes inside the value are kept.
std::string XcbProperty::bytes() const {
    if (!present() || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

X11Connection::X11Connection(const char* displayName) {
    int screenNumber = 0;
    connection_.reset(xcb_connect(displayName, &screenNumber));
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(connection_.get())) return;
    opened_ = true;

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    // The display name picks the screen: ":0.1" asks for number 1. The pointer leads into the
    // connection's setup data and lives as long as the connection.
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens))
        if (i == screenNumber) screen_ = screens.data;
    if (!screen_) return;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_.get(), &ewmh_);
    ewmhReady_ = cookies && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) == 1;
}

X11Connection::~X11Connection() {
    // Runs before the connection closes, as members are destroyed after this body.
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
}

bool X11Connection::connected() const {
    return connection_ && !xcb_connection_has_error(connection_.get()) && screen_ && ewmhReady_;
}

std::string X11Connection::problem() const {
    if (!connection_) return "no X connection";
    // `opened_` tells a display that never opened from a connection that broke later; both carry
    // an xcb error.
    if (!opened_) return "cannot open the X display";
    if (xcb_connection_has_error(connection_.get())) return "the X connection broke";
    if (!screen_) return "the X display has no such screen";
    return ewmhReady_ ? "" : "the X server answered no atoms";
}

xcb_get_property_cookie_t X11Connection::requestProperty(xcb_window_t window, xcb_atom_t property,
                                                         xcb_atom_t type,
                                                         std::uint32_t longLength) {
    // The first 0 leaves the property in place after reading. The default of 4096 units reads at
    // most 16384 bytes, and a longer value is cut there.
    return xcb_get_property(connection_.get(), 0, window, property, type, 0, longLength);
}

XcbProperty X11Connection::property(xcb_get_property_cookie_t cookie) {
    XcbProperty result;
    xcb_generic_error_t* error = nullptr;
    result.reply.reset(xcb_get_property_reply(connection_.get(), cookie, &error));
    if (error) {
        result.errorCode = error->error_code;
        std::free(error);
    }
    return result;
}

}  // namespace orlo::linux_backend
