/*
 * Listens for a lone tap of Control over a private X connection and passes it to the current
 * watch. The first call of watch builds the Listener, whose open sets up the connection and whose
 * run then reads events on a separate thread, feeding them through handle into the tap detector. A
 * completed tap is posted to the main thread, where the stored handler is looked up. The thread
 * never touches that handler itself, so mutex_ guards just listener_. Destroying the Listener
 * wakes and joins the thread.
 */
#include "linux/x11_stop_key/x11_stop_speech_key.hpp"

#include "linux/x11/x11_connection.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "linux/x11_stop_key/lone_control_tap.hpp"

namespace orlo::linux_backend {

namespace {

constexpr const char* kUnavailable = "Stop key unavailable: ";
constexpr xcb_keysym_t kControlKeySyms[] = {0xffe3 /* Control_L */, 0xffe4 /* Control_R */};

struct FreeKeySymbols {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

}  // namespace

// Ending a watch only empties the handler: the listener keeps running, and later taps are posted
// but call nothing. It refers back to the key object, which therefore has to outlive it.
class X11StopSpeechKey::Watch final : public StopSpeechWatch {
  public:
    explicit Watch(X11StopSpeechKey& key) : key_(key) {}
    ~Watch() override { key_.handler_->onStop = nullptr; }

  private:
    X11StopSpeechKey& key_;
};

struct X11StopSpeechKey::Listener {
    XcbConnectionHandle connection;
    std::uint8_t xinputOpcode = 0;
    std::bitset<LoneControlTap::kKeyCodes> controlKeys;
    LoneControlTap tap;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::function<void()> onTap;

    // The thread has to be joined before the pipe and the connection it polls are closed. When
    // open failed no thread was started, so the write is skipped and pipe ends still at -1 are
    // left alone.
    ~Listener() {
        if (thread.joinable()) {
            const char byte = 0;
            (void)!write(wake[1], &byte, 1);
            thread.join();
        }
        for (int fd : wake)
            if (fd >= 0) close(fd);
    }

    // Opens the connection and selects the raw key events; the reason when it cannot.
    std::optional<std::string> open(const char* displayName) {
        // xcb_connect reports failure through an error state on the connection, not through a null
        // pointer, hence the separate check.
        connection.reset(xcb_connect(displayName, nullptr));
        xcb_connection_t* c = connection.get();
        if (xcb_connection_has_error(c)) return std::string("cannot open the X display");
        // This reply belongs to XCB's own cache, so unlike the replies held in XcbReply it must
        // not be freed.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (!extension || !extension->present) return std::string("the X server has no XInput");
        xinputOpcode = extension->major_opcode;
        // A client that says it speaks 2.1 or later gets raw events also while another client
        // (the screen reader, a hot key) holds a grab; one that says 2.0 gets none then.
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2)
            return std::string("the X server has no XInput 2");

        std::unique_ptr<xcb_key_symbols_t, FreeKeySymbols> symbols(xcb_key_symbols_alloc(c));
        for (const xcb_keysym_t keySym : kControlKeySyms) {
            XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keySym));
            // One key symbol can sit on several keys; the list of codes ends with XCB_NO_SYMBOL,
            // and a null list adds nothing.
            for (const xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code)
                controlKeys.set(*code);
        }
        if (controlKeys.none()) return std::string("the keyboard has no Control key");

        // Raw events are only delivered to the root window; they report every keyboard.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The request reads the mask bits from the memory right behind the head, so the two must
        // stay adjacent and in this order. The 1 in the head counts the 32-bit mask words that
        // follow.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        // The checked form waits for the server's answer, so a refusal is known here and not as a
        // stray event in run; null means it was accepted.
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head)));
        if (error)
            return "the X server refused raw key events (error " +
                   std::to_string(error->error_code) + ")";
        if (pipe2(wake, O_CLOEXEC) != 0) return std::string("no pipe");
        return std::nullopt;
    }

    // Runs on the listener thread. If code 37 is in controlKeys, a press and release of 37 calls
    // onTap; with a press of 38 in between, the release of 37 does nothing.
    void handle(const xcb_generic_event_t* event) {
        // The top bit only marks events sent by another client, so it is masked off. Extension
        // events all share this one type and are told apart by opcode and event_type.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != xinputOpcode) return;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        // For a button press, detail is the button number, and the Control test made from it goes
        // unused.
        const unsigned code = raw->detail;
        const bool control = code < controlKeys.size() && controlKeys.test(code);
        switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
                tap.keyPressed(code, control);
                break;
            case XCB_INPUT_RAW_KEY_RELEASE:
                if (tap.keyReleased(code, control)) onTap();
                break;
            case XCB_INPUT_RAW_BUTTON_PRESS:
                tap.buttonPressed();
                break;
            default:
                break;
        }
    }

    void run() {
        xcb_connection_t* c = connection.get();
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            // Drained before each poll, because XCB may already have read events into its own
            // queue, and the socket would not report those again.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
            // A broken connection (the X server went) ends the listener for good.
            if (xcb_connection_has_error(c)) return;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // Whatever shows up on the pipe means stop; the byte is never read.
            if (fds[1].revents) return;
        }
    }
};

// A null display name is kept as a flag because std::string cannot hold null, and startListening
// must hand null on to reach $DISPLAY.
X11StopSpeechKey::X11StopSpeechKey(Logger& logger, MainThread& mainThread, const char* displayName)
    : logger_(logger),
      mainThread_(mainThread),
      displayName_(displayName ? displayName : ""),
      hasDisplayName_(displayName != nullptr) {}

// Defined here, where Listener is complete, as its unique_ptr requires. listener_ is declared last
// and so goes first, ending the thread while the other members still exist.
X11StopSpeechKey::~X11StopSpeechKey() = default;

std::unique_ptr<StopSpeechWatch> X11StopSpeechKey::watch(std::function<void()> onStop) {
    handler_->onStop = std::move(onStop);
    std::lock_guard lock(mutex_);
    if (!listener_) startListening();
    return std::make_unique<Watch>(*this);
}

bool X11StopSpeechKey::listening() const {
    std::lock_guard lock(mutex_);
    return listener_ && listener_->thread.joinable();
}

// After a failed open the listener stays in place without a thread: later watches do not try
// again, and listening returns false.
void X11StopSpeechKey::startListening() {
    listener_ = std::make_unique<Listener>();
    if (auto problem = listener_->open(hasDisplayName_ ? displayName_.c_str() : nullptr)) {
        logger_.log(kUnavailable + *problem);
        return;
    }
    // The tap reaches whichever watch exists when the main thread gets to it.
    listener_->onTap = [&mainThread = mainThread_, handler = std::weak_ptr<Handler>(handler_)] {
        mainThread.post([handler] {
            if (const auto live = handler.lock(); live && live->onStop) live->onStop();
        });
    };
    // Started last, so that onTap is set before the thread can read it. The plain pointer stays
    // valid because the Listener's destructor joins.
    listener_->thread = std::thread([listener = listener_.get()] { listener->run(); });
}

}  // namespace orlo::linux_backend
