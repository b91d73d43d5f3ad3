/*
 * Reports left clicks through a private X connection. `watchLeftClicks` sets that connection up
 * step by step: it checks the XInput version, fetches the button mapping and selects raw button
 * presses on the root window, and a failure in a step that is required is logged and gives null.
 * The finished connection moves into a watch, whose socket notifier wakes it when data arrives;
 * the watch then empties xcb's queue, translates the buttons and calls the callback at most once
 * per wake-up.
 */
#include "linux/x11/x11_click_monitor.hpp"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <string>
#include <vector>

#include "linux/x11/x11_connection.hpp"

namespace orlo::linux_backend {
namespace {

// Compared with the button after mapping, not with the physical one.
constexpr std::uint32_t kLeftButton = 1;

// Owns the connection and the notifier on its descriptor. The order of the fields matters:
// `readable_` comes last, so it is built after the connection it takes the descriptor from and
// destroyed before that descriptor is closed.
class X11ClickWatch final : public ClickWatch {
  public:
    X11ClickWatch(XcbConnectionHandle connection, std::uint8_t xinputOpcode,
                  std::vector<std::uint8_t> buttonMap, std::function<void()> clicked,
                  Logger& logger)
        : connection_(std::move(connection)),
          xinputOpcode_(xinputOpcode),
          buttonMap_(std::move(buttonMap)),
          clicked_(std::move(clicked)),
          logger_(logger),
          readable_(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read) {
        QObject::connect(&readable_, &QSocketNotifier::activated, [this] { readEvents(); });
        // Events may already wait in xcb's buffer, read while a reply was awaited.
        readEvents();
    }

  private:
    void readEvents() {
        // The callback may end this watch: nothing of it is touched after a click is handed on.
        bool left = false;
        // Empties the queue completely, because the notifier reports bytes on the socket and not
        // events xcb has already buffered. An event left here would wait until something else
        // arrives.
        while (auto* raw = xcb_poll_for_event(connection_.get())) {
            XcbReply<xcb_generic_event_t> event(raw);
            // The top bit only marks events sent by another client, so it is masked off before the
            // comparison.
            if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            // Extensions share the generic event type and number their own events independently,
            // so the event type means something only together with the opcode.
            if (generic->extension != xinputOpcode_ ||
                generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
                continue;
            const auto* press =
                reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
            // Several left presses in one batch end in a single callback.
            left = left || logicalButton(press->detail) == kLeftButton;
        }
        if (xcb_connection_has_error(connection_.get())) {
            // A closed socket stays readable, so the notifier would otherwise fire again and
            // again.
            readable_.setEnabled(false);
            logger_.log("Auto Scan lost its connection to the X server.");
        }
        if (left) clicked_();
    }
    // Raw events carry the physical button; a left-handed mapping swaps it with another.
    std::uint32_t logicalButton(std::uint32_t physical) const {
        // Buttons count from 1, the map from 0. With the map {3, 2, 1}, physical button 3 reads
        // index 2 and becomes 1, a left click, while physical button 1 becomes 3. A button outside
        // the map, or an empty map, keeps its number.
        if (physical == 0 || physical > buttonMap_.size()) return physical;
        return buttonMap_[physical - 1];
    }

    XcbConnectionHandle connection_;
    std::uint8_t xinputOpcode_;
    std::vector<std::uint8_t> buttonMap_;
    std::function<void()> clicked_;
    Logger& logger_;
    QSocketNotifier readable_;
};

}  // namespace

// Gives null when the clicks cannot be watched; the handle closes the connection on each of those
// returns.
std::unique_ptr<ClickWatch> X11ClickMonitor::watchLeftClicks(std::function<void()> clicked) {
    XcbConnectionHandle connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c)) {
        logger_.log("Auto Scan: no connection to the X server.");
        return nullptr;
    }
    // This reply belongs to the connection and must not be freed. It is still valid at the end,
    // since moving the handle does not close the connection.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    // Raw events for every client need XInput 2.2; the server must hear that the client knows it.
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        extension && extension->present
            ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
            : nullptr);
    // Versions 2.2 and 3.0 pass, 2.1 does not.
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2)) {
        logger_.log("Auto Scan: the X server has no XInput 2.2.");
        return nullptr;
    }

    // Stays empty when the server gives no mapping; physical buttons then count as logical ones.
    std::vector<std::uint8_t> buttonMap;
    if (XcbReply<xcb_get_pointer_mapping_reply_t> mapping(
            xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
        mapping) {
        // The bytes lie inside the reply, which is freed at the end of this block, so they are
        // copied.
        const std::uint8_t* map = xcb_get_pointer_mapping_map(mapping.get());
        buttonMap.assign(map, map + xcb_get_pointer_mapping_map_length(mapping.get()));
    }

    // The master pointer only: its slaves would report each click again.
    struct {
        // The request sends the mask straight after its header, so the two must be adjacent. The 1
        // in the header counts the 32-bit mask words that follow.
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The checked request waits for the server's verdict, so a refusal shows up here and not later
    // as an error among the events.
    if (XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head)));
        error) {
        logger_.log("Auto Scan: the X server refused the click events (error " +
                    std::to_string(error->error_code) + ").");
        return nullptr;
    }
    return std::make_unique<X11ClickWatch>(std::move(connection), extension->major_opcode,
                                           std::move(buttonMap), std::move(clicked), logger_);
}

}  // namespace orlo::linux_backend
