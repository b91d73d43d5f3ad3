/*
 * Gives X11 tests a window with known colours and the means to wait for the server. A TestWindow
 * sends its requests on a connection it borrows, which must outlive it. Creating a window and
 * setting its properties may leave requests in the client's buffer; mapping, activating, raising
 * or a round trip sends them off. Because other connections see a change only after the server has
 * handled it, tests pair the window with roundTrip or poll with eventually.
 */
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace orlo::testing {

// Colours of the four quarters of a pattern window, as 0xRRGGBB.
inline constexpr std::uint32_t kTopLeft = 0xFF0000, kTopRight = 0x00FF00, kBottomLeft = 0x0000FF,
                               kBottomRight = 0xFFFF00;

// Polls the condition until it holds or the time is up; gives its last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the clock, so it runs at least once even with a limit of zero.
    // It may run many times, so it must bear being repeated.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until the server has handled everything sent on the connection.
inline void roundTrip(xcb_connection_t* c) {
    // The server handles a connection's requests in order, so the answer to this one proves that
    // the earlier ones are done. The answer itself is not needed, and free accepts the null of a
    // broken connection.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A window of the test's own on its own connection, painted with four coloured quarters
// (kept by the server as the background, so it repaints itself).
class TestWindow {
  public:
    // The pattern is drawn into a pixmap that becomes the window's background. The window is not
    // shown until map() is called.
    TestWindow(xcb_connection_t* c, int x, int y, int width, int height,
               bool overrideRedirect = false)
        : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root_ = screen->root;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        // A background pixmap must have the depth of its window, which is copied from the root
        // window below.
        xcb_create_pixmap(c, screen->root_depth, pixmap, root_, width, height);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // A window of 200 by 100 gets quarters of 100 by 50. Sizes should be even, since the
        // division drops a remainder.
        const auto w = static_cast<std::uint16_t>(width / 2),
                   h = static_cast<std::uint16_t>(height / 2);
        fill(gc, pixmap, kTopLeft, 0, 0, w, h);
        fill(gc, pixmap, kTopRight, static_cast<std::int16_t>(w), 0, w, h);
        fill(gc, pixmap, kBottomLeft, 0, static_cast<std::int16_t>(h), w, h);
        fill(gc, pixmap, kBottomRight, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h),
             w, h);
        xcb_free_gc(c, gc);

        id = xcb_generate_id(c);
        // The values must stand in the order of the bits in the mask: the background pixmap comes
        // before override-redirect.
        const std::uint32_t values[] = {pixmap, overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        // The server keeps the pixmap for as long as the window uses it, so the id can be given up
        // now.
        xcb_free_pixmap(c, pixmap);
    }
    ~TestWindow() { destroy(); }
    // A copy would destroy the same window a second time.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void setProperty(const std::string& name, const std::string& type, const std::string& value,
                     std::uint8_t format = 8) {
        // The server counts elements and not bytes: 18 bytes in format 8 are 18 elements, 8 bytes
        // in format 32 would be 2. Nulls inside the value are kept, because its size is passed.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom(name), atom(type), format,
                            static_cast<std::uint32_t>(value.size() / (format / 8)), value.data());
    }
    void setCardinal(const std::string& name, std::uint32_t value) {
        // In format 32 the single element is read straight from the 32-bit value.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom(name), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    }
    void map() {
        xcb_map_window(c_, id);
        xcb_flush(c_);
    }
    // Asks the window manager to make the window active, as a pager would.
    void activate() {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom("_NET_ACTIVE_WINDOW");
        // 2 names a pager as the source. Window managers may turn down such a request from an
        // ordinary application to stop it from stealing the focus.
        event.data.data32[0] = 2;
        // The message goes to the root window with the two substructure masks, because that is
        // where a window manager listens for it.
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }
    void raise() {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // Waits for the server, so that a capture on another connection afterwards already meets
        // the new stacking order.
        roundTrip(c_);
    }
    void destroy() {
        // An id of 0 marks a window already destroyed, so a test may call this early and the
        // destructor then does nothing.
        if (!id) return;
        xcb_destroy_window(c_, id);
        xcb_flush(c_);
        id = 0;
    }
    xcb_atom_t atom(const std::string& name) {
        // The 0 asks the server to create the name if it does not know it yet. Waiting for the
        // reply also sends off whatever was buffered before.
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return result;
    }

    xcb_window_t id = 0;

  private:
    void fill(xcb_gcontext_t gc, xcb_pixmap_t pixmap, std::uint32_t colour, std::int16_t x,
              std::int16_t y, std::uint16_t width, std::uint16_t height) {
        // The colour goes to the server as a raw pixel value, which fits a root visual with red in
        // the high byte and blue in the low one. All four quarters share one graphics context, so
        // it is set before each fill.
        xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t rect{x, y, width, height};
        xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &rect);
    }

    // Borrowed, not owned: the destructor still sends a request on it but does not close it.
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

}  // namespace orlo::testing
