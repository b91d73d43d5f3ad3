/*
 * Grabs keys on the X root window and turns the resulting events into one common form, with either
 * the core protocol or XInput2. The XInput2 variant grabs on each enabled slave keyboard and also
 * holds a core grab of the same key, which it takes first to detect a clash. Its event reader
 * doubles as the hotplug handler: a hierarchy event makes it list the keyboards again and repeat
 * the recorded grabs on new ones, so it has to see those events too. The XInput2 factory returns
 * null when the server lacks a recent enough version, while the core factory has no such check.
 */
#include "linux/x11_hotkeys/x11_key_grabs.hpp"

#include <xcb/xinput.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace orlo::linux_backend {
namespace {

// xcb allocates replies and errors with malloc, so they are released with free. The deleter is a
// function pointer and has to be passed at each construction.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Grabs on the root window with the core protocol.
class CoreKeyGrabs final : public X11KeyGrabs {
  public:
    CoreKeyGrabs(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root) {}

    // Sends one request per modifier set before waiting for any answer, so the server can work
    // through them together. Only an access error, meaning another client holds the combination,
    // makes the result false.
    bool grab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) override {
        std::vector<xcb_void_cookie_t> cookies;
        for (const auto modifiers : modifierSets) {
            cookies.push_back(xcb_grab_key_checked(connection_, /*owner_events=*/0, root_,
                                                   modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
        bool held = true;
        // Goes on after a refusal so that each checked request has its error collected.
        for (const auto cookie : cookies) {
            XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
            if (error && error->error_code == XCB_ACCESS) held = false;
        }
        return held;
    }

    // These requests are unchecked and may sit in xcb's output buffer until the connection is next
    // flushed.
    void ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) override {
        for (const auto modifiers : modifierSets)
            xcb_ungrab_key(connection_, keycode, root_, modifiers);
    }

    std::optional<GrabbedKey> read(const xcb_generic_event_t* event) override {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        const auto type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return std::nullopt;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // A press elsewhere is an ordinary key of one of Orlo's own windows.
        if (type == XCB_KEY_PRESS && key->event != root_) return std::nullopt;
        // A release is passed on even when it was delivered to another window; the last value
        // tells the two cases apart. The core protocol carries no repeat flag, hence the constant
        // false.
        return GrabbedKey{type == XCB_KEY_PRESS, key->detail,        key->state, key->time,
                          /*repeat=*/false,      key->event == root_};
    }

    const char* name() const override { return "core"; }

  private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// Grabs of each slave keyboard with XInput2.
class XInputKeyGrabs final : public X11KeyGrabs {
  public:
    XInputKeyGrabs(xcb_connection_t* connection, xcb_window_t root, std::uint8_t opcode)
        : connection_(connection), root_(root), opcode_(opcode), core_(connection, root) {
        // Hierarchy events are selected before the keyboards are listed. In the other order, a
        // keyboard plugged in between the two steps would be in neither the list nor an event.
        followKeyboardChanges();
        keyboards_ = slaveKeyboards();
    }

    ~XInputKeyGrabs() override {
        // One ungrab per device removes a grab whatever its count, so the count is not needed
        // here.
        for (const auto& [grab, count] : grabs_) {
            for (const auto device : keyboards_) ungrabOn(device, grab.first, grab.second);
            core_.ungrab(grab.first, grab.second);
        }
    }

    bool grab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) override {
        // Grabs of different devices never clash, so a key another program holds with the core
        // protocol would silently become Orlo's. A core grab of the same key tells, and keeps
        // others from taking it later; it never activates, since the server hands a grabbed
        // keyboard's key to the master only when the keyboard is still attached to it.
        if (!core_.grab(keycode, modifierSets)) return false;
        bool held = true;
        // The call stands before "&& held" so that the remaining keyboards are still tried after
        // one refuses.
        for (const auto device : keyboards_) held = grabOn(device, keycode, modifierSets) && held;
        // Recorded even when a keyboard refused, so that the grabs which did succeed can be undone
        // and keyboards added later are tried as well.
        ++grabs_[{keycode, modifierSets}];
        return held;
    }

    void ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& modifierSets) override {
        // The modifier sets are part of the lookup key and compare in order, so the caller has to
        // pass the same sequence as to grab. An unknown pair is ignored.
        const auto found = grabs_.find({keycode, modifierSets});
        if (found == grabs_.end()) return;
        if (--found->second == 0) grabs_.erase(found);
        for (const auto device : keyboards_) ungrabOn(device, keycode, modifierSets);
        core_.ungrab(keycode, modifierSets);
    }

    std::optional<GrabbedKey> read(const xcb_generic_event_t* event) override {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return std::nullopt;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Generic events are shared by several extensions; the major opcode picks out those of
        // XInput2.
        if (generic->extension != opcode_) return std::nullopt;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            keyboardsChanged(reinterpret_cast<const xcb_input_hierarchy_event_t*>(event));
            return std::nullopt;
        }
        if (generic->event_type != XCB_INPUT_KEY_PRESS &&
            generic->event_type != XCB_INPUT_KEY_RELEASE)
            return std::nullopt;
        // Orlo selects no XInput2 key events, so these came through its grabs.
        const auto* key = reinterpret_cast<const xcb_input_key_press_event_t*>(event);
        // XInput2 uses 32-bit fields for the key and the modifiers; they are narrowed to the core
        // protocol's sizes. The effective modifiers include active locks. The repeat flag comes
        // from the server, so no time stamps need comparing.
        return GrabbedKey{generic->event_type == XCB_INPUT_KEY_PRESS,
                          static_cast<std::uint8_t>(key->detail),
                          static_cast<std::uint16_t>(key->mods.effective),
                          key->time,
                          (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0,
                          true};
    }

    const char* name() const override { return "XInput2"; }

  private:
    using Grab = std::pair<std::uint8_t, std::vector<std::uint16_t>>;

    // Grabs all modifier sets on one device with a single request and waits for the reply. A
    // missing reply counts as a refusal.
    bool grabOn(std::uint16_t device, std::uint8_t keycode,
                const std::vector<std::uint16_t>& modifierSets) {
        // Releases are requested along with presses, because the grab reports only the event types
        // in this mask.
        const std::uint32_t mask =
            XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
        const std::vector<std::uint32_t> modifiers(modifierSets.begin(), modifierSets.end());
        XcbReply<xcb_input_xi_passive_grab_device_reply_t> reply(
            xcb_input_xi_passive_grab_device_reply(
                connection_,
                xcb_input_xi_passive_grab_device(
                    connection_, XCB_CURRENT_TIME, root_, XCB_NONE, keycode, device,
                    static_cast<std::uint16_t>(modifiers.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                    XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                    /*owner_events=*/0, &mask, modifiers.data()),
                nullptr),
            &std::free);
        // The reply lists the modifier sets the server refused.
        return reply && reply->num_modifiers == 0;
    }

    void ungrabOn(std::uint16_t device, std::uint8_t keycode,
                  const std::vector<std::uint16_t>& modifierSets) {
        const std::vector<std::uint32_t> modifiers(modifierSets.begin(), modifierSets.end());
        xcb_input_xi_passive_ungrab_device(connection_, root_, keycode, device,
                                           static_cast<std::uint16_t>(modifiers.size()),
                                           XCB_INPUT_GRAB_TYPE_KEYCODE, modifiers.data());
    }

    // Asks the server for all devices and keeps the ids of enabled slave keyboards. Without a
    // reply the set is empty.
    std::set<std::uint16_t> slaveKeyboards() const {
        std::set<std::uint16_t> found;
        XcbReply<xcb_input_xi_query_device_reply_t> reply(
            xcb_input_xi_query_device_reply(
                connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr),
            &std::free);
        if (!reply) return found;
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && it.data->enabled)
                found.insert(it.data->deviceid);
        }
        return found;
    }

    // Keyboards plugged in later get Orlo's keys too. Qt selects hierarchy events on the root
    // window already; the selection is per client, so it is extended, never replaced.
    void followKeyboardChanges() {
        XcbReply<xcb_input_xi_get_selected_events_reply_t> reply(
            xcb_input_xi_get_selected_events_reply(
                connection_, xcb_input_xi_get_selected_events(connection_, root_), nullptr),
            &std::free);
        std::vector<std::uint32_t> words;
        if (reply) {
            for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); it.rem;
                 xcb_input_event_mask_next(&it)) {
                // Selections are stored per device id; only the entry for all devices is extended
                // below, so the others are left out.
                if (it.data->deviceid != XCB_INPUT_DEVICE_ALL) continue;
                const std::uint32_t* mask = xcb_input_event_mask_mask(it.data);
                words.assign(mask, mask + it.data->mask_len);
            }
        }
        // With no earlier selection there is still one word to set the bit in.
        if (words.empty()) words.push_back(0);
        if (words[0] & XCB_INPUT_XI_EVENT_MASK_HIERARCHY) return;
        words[0] |= XCB_INPUT_XI_EVENT_MASK_HIERARCHY;
        // The request is a 4-byte header followed directly by the mask words, so one word makes 8
        // bytes.
        std::vector<std::uint8_t> request(sizeof(xcb_input_event_mask_t) + words.size() * 4);
        auto* header = reinterpret_cast<xcb_input_event_mask_t*>(request.data());
        header->deviceid = XCB_INPUT_DEVICE_ALL;
        header->mask_len = static_cast<std::uint16_t>(words.size());
        std::copy(words.begin(), words.end(),
                  reinterpret_cast<std::uint32_t*>(request.data() + sizeof(*header)));
        xcb_input_xi_select_events(connection_, root_, 1, header);
    }

    // Compares the fresh device list with the stored one. Example: with {8, 9} stored and {9, 12}
    // found, 12 receives the recorded grabs, 9 is skipped and 8 drops out. A keyboard that was
    // disabled and comes back therefore counts as new.
    void keyboardsChanged(const xcb_input_hierarchy_event_t* event) {
        // A grab floats its keyboard off the master and back; that changes nothing here.
        constexpr std::uint32_t kRelevant =
            XCB_INPUT_HIERARCHY_MASK_SLAVE_ADDED | XCB_INPUT_HIERARCHY_MASK_SLAVE_REMOVED |
            XCB_INPUT_HIERARCHY_MASK_DEVICE_ENABLED | XCB_INPUT_HIERARCHY_MASK_DEVICE_DISABLED;
        if (!(event->flags & kRelevant)) return;
        const auto now = slaveKeyboards();
        for (const auto device : now) {
            if (keyboards_.contains(device)) continue;
            for (const auto& [grab, count] : grabs_) grabOn(device, grab.first, grab.second);
        }
        keyboards_ = now;
        xcb_flush(connection_);
    }

    // Not closed here; it has to outlive this object, whose destructor still sends requests on it.
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t opcode_;
    CoreKeyGrabs core_;
    // The keyboards that grabs and ungrabs are sent to, as of the last listing.
    std::set<std::uint16_t> keyboards_;
    // What to repeat on a new keyboard and undo at destruction.
    std::map<Grab, int> grabs_;
};

}  // namespace

std::unique_ptr<X11KeyGrabs> coreKeyGrabs(xcb_connection_t* connection, xcb_window_t root) {
    return std::make_unique<CoreKeyGrabs>(connection, root);
}

std::unique_ptr<X11KeyGrabs> xinputKeyGrabs(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_input_id);
    // The extension data belongs to xcb's cache and must not be freed, hence the plain pointer.
    if (!extension || !extension->present) return nullptr;
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2),
                                         &rawError),
        &std::free);
    // Takes ownership of the error, if there was one; the version is null in that case.
    XcbReply<xcb_generic_error_t> error(rawError, &std::free);
    // The server refuses a client that asks for less than it asked before: Qt on the same
    // connection already has 2.2 or more then.
    const bool askedForMoreBefore = error && error->error_code == XCB_VALUE;
    // Passive key grabs came with 2.0, the repeat flag with 2.1; 2.2 is what Qt asks for.
    const bool enough = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 2));
    if (!enough && !askedForMoreBefore) return nullptr;
    // The major opcode is assigned by the running server, so it is handed over for matching
    // events.
    return std::make_unique<XInputKeyGrabs>(connection, root, extension->major_opcode);
}

}  // namespace orlo::linux_backend
