/*
 * Waits, after a window is hidden, until the programs beneath have repainted the place it covered.
 * The constructor finds the top-level window and its area and subscribes to unmap, destroy and
 * damage events. waitUntilRedrawn then feeds these to handle, which notes the unmap and gathers
 * the drawn rectangles, and compares the gathered region with the area. The object must be made
 * before the window is hidden. If setup fails, damage_ stays 0 and waiting returns at once.
 */
#include "linux/qt_dialogs/x11_uncovered_area.hpp"

#include <poll.h>

#include <xcb/damage.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace orlo::linux_backend {
namespace {

using Clock = std::chrono::steady_clock;

// xcb allocates replies with malloc and leaves freeing them to the caller.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

X11UncoveredArea::X11UncoveredArea(std::uint32_t window)
    : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!screen || !extension || !extension->present) return;
    // The server takes no DAMAGE request from a client that has not named its version.
    Reply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                       nullptr),
        &std::free);
    if (!version) return;

    // What covers the screen is the root's child holding the window: the frame, if any.
    topLevel_ = window;
    // A framed window climbs to its frame; one that is already a child of the root stops in the
    // first pass.
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, topLevel_), nullptr),
            &std::free);
        if (!tree) return;
        if (tree->parent == screen->root || tree->parent == XCB_WINDOW_NONE) break;
        topLevel_ = tree->parent;
    }
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_,
                                        xcb_get_window_attributes(connection_, topLevel_), nullptr),
        &std::free);
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, topLevel_), nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) return;
    // X gives the width without the border: 300 wide with a border of 2 covers 304. The part off
    // the screen is cut away, since no drawing would be reported there and the area could never be
    // complete.
    const int border = geometry->border_width;
    area_ = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                  geometry->height + 2 * border) &
            QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (area_.isEmpty()) return;

    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &events);
    // Damage to the root takes in the drawing of every window on it.
    damage_ = xcb_generate_id(connection_);
    // Raw rectangles report each drawing as it comes, so the damage need not be subtracted between
    // events.
    xcb_damage_create(connection_, damage_, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    damageEvent_ = extension->first_event;
    // Both in force before the caller hides the window.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr),
        &std::free);
    if (!sync) damage_ = 0;
}

X11UncoveredArea::~X11UncoveredArea() {
    if (watching() && !xcb_connection_has_error(connection_))
        xcb_damage_destroy(connection_, damage_);
    xcb_disconnect(connection_);
}

void X11UncoveredArea::waitUntilRedrawn(std::chrono::milliseconds quiet,
                                        std::chrono::milliseconds limit) {
    if (!watching()) return;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Events that xcb has already read into its queue do not wake poll, so the queue is
        // emptied first.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(*event);
            std::free(event);
        }
        // A broken socket would make poll return at once and the loop spin until the deadline.
        if (xcb_connection_has_error(connection_)) return;
        const auto now = Clock::now();
        const bool redrawn = unmapped_ && QRegion(area_).subtracted(redrawn_).isEmpty();
        if ((redrawn && now - lastDrawn_ >= quiet) || now >= deadline) return;
        const auto until = redrawn ? std::min(deadline, lastDrawn_ + quiet) : deadline;
        // The timeout is rounded up: with 0.4 ms left it is 1 ms, where 0 would make the loop
        // spin. An event wakes poll sooner, and the conditions are then checked again.
        pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&socket, 1,
               static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    }
}

void X11UncoveredArea::handle(const xcb_generic_event_t& event) {
    // The top bit marks an event sent by a client: 0x92 is type 18, UnmapNotify, with that bit
    // set. Such a notice does not prove that the window has left the screen.
    const int type = event.response_type & 0x7f;
    const bool sent = (event.response_type & 0x80) != 0;  // e.g. the ICCCM unmap notice
    xcb_window_t gone = XCB_WINDOW_NONE;
    if (type == XCB_UNMAP_NOTIFY && !sent)
        gone = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
    if (type == XCB_DESTROY_NOTIFY && !sent)
        gone = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    if (gone != XCB_WINDOW_NONE && gone == topLevel_ && !unmapped_) {
        // Drawing before this went onto the window itself; only what follows uncovers. The
        // window manager destroys its frame after unmapping it, which uncovers nothing more.
        unmapped_ = true;
        redrawn_ = QRegion();
        lastDrawn_ = Clock::now();
        return;
    }
    if (type != damageEvent_ + XCB_DAMAGE_NOTIFY || !unmapped_) return;
    const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
    // Damage on the root comes in root coordinates, like area_. Drawing elsewhere on the screen is
    // dropped, so it does not prolong the quiet time.
    const QRect drawn =
        QRect(notify.area.x, notify.area.y, notify.area.width, notify.area.height) & area_;
    if (drawn.isEmpty()) return;
    redrawn_ += drawn;
    lastDrawn_ = Clock::now();
}

}  // namespace orlo::linux_backend
