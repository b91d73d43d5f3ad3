/*
 * Answers which application is in front, which windows it has, and what title and frame a window
 * shows, all by asking the X server. The active window comes from the EWMH window manager, or from
 * the input focus when there is none or it gives no answer. Its process id then leads to the
 * application's other windows in the manager's client list. Requests that belong together are sent
 * before the first reply is awaited, and X failures end as an empty optional, a shorter list or an
 * AttributeError.
 */
#include "linux/x11/x11_window_system.hpp"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <fstream>

#include "core/support/utf8.hpp"

namespace orlo::linux_backend {

namespace {

// ISO 8859-1 text (the ICCCM STRING type) as UTF-8.
std::string latin1ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        // Latin-1 bytes equal the first 256 code points. ASCII stays one byte; 0xE9 becomes 0xC0 |
        // 3 = 0xC3 and 0x80 | 0x29 = 0xA9, the UTF-8 form of é.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// Titles set as UTF-8 are not always valid UTF-8; Latin-1 is the old X default and always
// decodes, so a title is never lost to a bad byte.
std::string titleText(std::string bytes) {
    return isValidUtf8(bytes) ? bytes : latin1ToUtf8(bytes);
}

}  // namespace

// Translates an X error code. The 0 that `XcbProperty` keeps when neither a reply nor an error
// came counts as a request that could not be completed, and a bad window id, as after a window
// closes, as an invalid element.
AttributeError X11WindowSystem::attributeError(std::uint8_t errorCode) {
    switch (errorCode) {
        case 0:
        case XCB_ALLOC:
            return AttributeError::cannotComplete;
        case XCB_WINDOW:
        case XCB_DRAWABLE:
            return AttributeError::invalidElement;
        case XCB_VALUE:
        case XCB_ATOM:
            return AttributeError::illegalArgument;
        case XCB_MATCH:
            return AttributeError::attributeUnsupported;
        case XCB_IMPLEMENTATION:
            return AttributeError::notImplemented;
        default:
            return AttributeError::unknown;
    }
}

// Needs the EWMH atoms, so callers check `connected` first.
bool X11WindowSystem::managedByEwmh() {
    // A running EWMH window manager names a child window that points back at itself; a
    // stale property left by one that quit points nowhere.
    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    xcb_window_t check = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, x_.root()), &check, nullptr))
        return false;
    xcb_window_t self = XCB_WINDOW_NONE;
    // Reads the same property again, this time from the window it named. If that window is gone
    // the request fails, and the answer is false.
    return xcb_ewmh_get_supporting_wm_check_reply(
               ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, check), &self, nullptr) &&
           self == check;
}

std::optional<xcb_window_t> X11WindowSystem::activeWindow() {
    if (!managedByEwmh()) return focusWindow();
    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    xcb_window_t active = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, 0), &active,
                                          nullptr))
        return focusWindow();
    // The manager answered that no window is active, which is a result of its own: the focus is
    // consulted only when the question could not be answered.
    if (active == XCB_WINDOW_NONE) return std::nullopt;
    return active;
}

// The top-level window with the input focus, or nothing when the focus is on the root or nowhere.
std::optional<xcb_window_t> X11WindowSystem::focusWindow() {
    xcb_connection_t* c = x_.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return std::nullopt;
    xcb_window_t window = focus->focus;
    // This is a special value and not a window id, so it must not reach the tree queries below.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        // The focus follows the pointer: the top-level window under it has it.
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, x_.root()), nullptr));
        window = pointer ? pointer->child : xcb_window_t{XCB_WINDOW_NONE};
    }
    if (window == XCB_WINDOW_NONE || window == x_.root()) return std::nullopt;

    // The focus may sit on a child of the application's window: climb to the top level.
    for (int depth = 0; depth < 64; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // The window can vanish while its parents are being looked up; that counts as no focus.
        if (!tree) return std::nullopt;
        // A window whose parent is the root is the top level. The limit on the loop keeps the
        // number of round trips bounded.
        if (tree->parent == x_.root() || tree->parent == XCB_WINDOW_NONE) break;
        window = tree->parent;
    }
    return window;
}

// The result has one entry for each window, in the same order, empty where the process is unknown;
// callers match the two lists by index.
std::vector<std::optional<std::int64_t>> X11WindowSystem::processIds(
    const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = x_.get();
    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    // All requests first, then the replies: one round trip for the whole list.
    std::vector<xcb_get_property_cookie_t> pidCookies;
    std::vector<xcb_res_query_client_ids_cookie_t> resCookies;
    for (const xcb_window_t window : windows) {
        pidCookies.push_back(xcb_ewmh_get_wm_pid(ewmh, window));
        // Windows without _NET_WM_PID: the server knows the process of local clients.
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        resCookies.push_back(xcb_res_query_client_ids(c, 1, &spec));
    }
    std::vector<std::optional<std::int64_t>> ids;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::uint32_t pid = 0;
        // The window's own property wins over the server's knowledge, and a process id of 0 counts
        // as missing.
        const bool fromProperty =
            xcb_ewmh_get_wm_pid_reply(ewmh, pidCookies[i], &pid, nullptr) && pid != 0;
        // Collected even when the property was enough, so that the reply does not stay behind in
        // xcb's queue.
        XcbReply<xcb_res_query_client_ids_reply_t> res(
            xcb_res_query_client_ids_reply(c, resCookies[i], nullptr));
        if (fromProperty) {
            ids.emplace_back(pid);
            continue;
        }
        std::optional<std::int64_t> id;
        if (res) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(res.get()); it.rem > 0;
                 xcb_res_client_id_value_next(&it)) {
                // The mask says which kind of id an entry carries, and the length check keeps an
                // entry without a value from being read.
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1)
                    id = *xcb_res_client_id_value_value(it.data);
            }
        }
        ids.push_back(id);
    }
    return ids;
}

// Takes the class name first, then the process's name from /proc, and gives an empty string when
// neither is there.
std::string X11WindowSystem::applicationName(xcb_window_t window,
                                             std::optional<std::int64_t> processId) {
    // WM_CLASS holds the instance and the class name, each ending in a NUL; the class is
    // the application's general name ("Gedit", "XTerm").
    const XcbProperty wmClass =
        x_.property(x_.requestProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256));
    const std::string bytes = wmClass.bytes();
    const auto split = bytes.find('\0');
    // For "gedit\0Gedit\0" the split is at 5, the rest is "Gedit\0", and cutting at its NUL leaves
    // "Gedit". If the last NUL is missing, the rest is taken whole.
    if (split != std::string::npos) {
        std::string className = bytes.substr(split + 1);
        className = className.substr(0, className.find('\0'));
        if (!className.empty()) return latin1ToUtf8(className);
    }
    if (processId) {
        // The kernel cuts this name to 15 characters, one reason why it comes second.
        std::ifstream comm("/proc/" + std::to_string(*processId) + "/comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty()) return titleText(name);
    }
    return {};
}

std::optional<Application> X11WindowSystem::frontmostApplication() {
    if (!x_.connected()) return std::nullopt;
    const auto window = activeWindow();
    if (!window) return std::nullopt;
    Application application;
    application.activeWindow = *window;
    // One window in means one entry out, so `front` has something to return even when the process
    // is unknown.
    application.processId = processIds({*window}).front();
    application.name = applicationName(*window, application.processId);
    // An application that cannot be named is treated as none at all.
    if (application.name.empty()) return std::nullopt;
    return application;
}

std::vector<WindowId> X11WindowSystem::windows(const Application& application) {
    if (!x_.connected()) return {};
    // The active window comes first and is returned even when the others cannot be found.
    std::vector<WindowId> result{application.activeWindow};
    // Without a process id there is nothing to match other windows with, and without a manager
    // there is no client list.
    if (!application.processId || !managedByEwmh()) return result;

    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    xcb_ewmh_get_windows_reply_t clients{};
    if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, 0), &clients, nullptr))
        return result;
    // The ids are copied out because the wipe below frees the list. The active window is skipped,
    // as it is in the result already.
    std::vector<xcb_window_t> others;
    for (std::uint32_t i = 0; i < clients.windows_len; ++i)
        if (clients.windows[i] != application.activeWindow) others.push_back(clients.windows[i]);
    xcb_ewmh_get_windows_reply_wipe(&clients);

    const auto ids = processIds(others);
    // `processId` is known to hold a value here, so a window whose process is unknown cannot
    // match.
    for (std::size_t i = 0; i < others.size(); ++i)
        if (ids[i] == application.processId) result.push_back(others[i]);
    return result;
}

AttributeValue X11WindowSystem::title(WindowId id) {
    if (!x_.connected()) return {"", AttributeError::cannotComplete};
    const auto window = static_cast<xcb_window_t>(id);
    xcb_ewmh_connection_t* ewmh = x_.ewmh();
    // Both titles are requested at once, so the older one costs no second round trip when it is
    // needed.
    const auto netName = x_.requestProperty(window, ewmh->_NET_WM_NAME, ewmh->UTF8_STRING);
    const auto wmName = x_.requestProperty(window, XCB_ATOM_WM_NAME);

    const XcbProperty modern = x_.property(netName);
    XcbProperty legacy = x_.property(wmName);
    // No reply means the request itself failed. A window that merely lacks this property does send
    // a reply, with no type, and goes on to the older title.
    if (!modern.reply) return {"", attributeError(modern.errorCode)};
    // When the stored type differs from the one asked for, the server names the real type but
    // sends no bytes, so the type has to be checked too.
    if (modern.present() && modern.reply->type == ewmh->UTF8_STRING)
        return {titleText(modern.bytes()), AttributeError::none};

    if (!legacy.reply) return {"", attributeError(legacy.errorCode)};
    if (!legacy.present()) return {"", AttributeError::noValue};
    const xcb_atom_t type = legacy.reply->type;
    // Text comes in 8-bit units; `bytes` would return an empty string for other formats and hide
    // the reason.
    if (legacy.reply->format != 8) return {"", AttributeError::attributeUnsupported};
    if (type == ewmh->UTF8_STRING) return {titleText(legacy.bytes()), AttributeError::none};
    // STRING is Latin-1; COMPOUND_TEXT starts out in Latin-1 too, which covers the
    // titles old toolkits set.
    return {latin1ToUtf8(legacy.bytes()), AttributeError::none};
}

std::optional<Rect> X11WindowSystem::frame(WindowId id) {
    if (!x_.connected()) return std::nullopt;
    xcb_connection_t* c = x_.get();
    const auto window = static_cast<xcb_window_t>(id);
    const auto geometryCookie = xcb_get_geometry(c, window);
    // The geometry's own position is relative to the parent, which may be the manager's frame, so
    // the window's inner corner is translated to root coordinates instead.
    const auto originCookie = xcb_translate_coordinates(c, window, x_.root(), 0, 0);
    const auto extentsCookie = xcb_ewmh_get_frame_extents(x_.ewmh(), window);

    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr));
    xcb_ewmh_get_extents_reply_t extents{};
    // Without frame extents the window counts as undecorated and only its own border is added.
    if (!xcb_ewmh_get_frame_extents_reply(x_.ewmh(), extentsCookie, &extents, nullptr))
        extents = {};
    if (!geometry || !origin) return std::nullopt;

    // The window manager's decorations belong to the window as the user sees it, title bar
    // included, and so does a border of the window's own.
    const double border = geometry->border_width;
    // With no border, extents of 5 left, 5 right, 30 top and 5 bottom turn an 800 by 600 window at
    // (105, 130) into a frame of 810 by 635 at (100, 100).
    const double left = extents.left + border, right = extents.right + border;
    const double top = extents.top + border, bottom = extents.bottom + border;
    return Rect{origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                geometry->height + top + bottom};
}

}  // namespace orlo::linux_backend
