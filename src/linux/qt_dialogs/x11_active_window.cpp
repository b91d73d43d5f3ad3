/*
 * Reads and sets the desktop's active window through the xcb connection that Qt already holds.
 * Both operations look up the connection and the atom afresh, so no state is kept between them.
 * Reading waits for the server's answer, while activating sends a message and does not learn
 * whether it was obeyed.
 */
#include "linux/qt_dialogs/x11_active_window.hpp"

#include "linux/x11/x11_connection.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace orlo::linux_backend {
namespace {

// The connection belongs to Qt and must not be closed here. Null before the application exists or
// when it runs on another platform, such as Wayland.
xcb_connection_t* connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<std::uint32_t> X11ActiveWindow::current() {
    xcb_connection_t* x = connection();
    if (!x) return std::nullopt;
    const xcb_atom_t active = atom(x, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return std::nullopt;
    // The length of 1 counts 32-bit units, so one window ID is fetched. A missing property, or one
    // of another type, comes back without format 32 or a value and fails the test below.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x, xcb_get_property(x, 0, rootOf(x), active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t window = 0;
    std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof window);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return window;
}

void X11ActiveWindow::activate(std::uint32_t window) {
    xcb_connection_t* x = connection();
    if (!x) return;
    const xcb_atom_t active = atom(x, "_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;  // source: a pager, which window managers obey without checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with these masks so that the window manager, which listens there, receives
    // it; message.window names the target.
    xcb_send_event(x, 0, rootOf(x),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    if (active == XCB_ATOM_NONE) {
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    // No reply is awaited here, so without the flush the request could stay in the client's
    // buffer.
    xcb_flush(x);
}

}  // namespace orlo::linux_backend
