/*
 * Offers an object on the accessibility bus that the registry asks about key events, and answers
 * whether each key is taken. Starting it finds the bus address over the session bus, then connects
 * and exports the object on a separate thread whose loop delivers the registry's calls. The owner
 * sets the wanted combinations, which are turned into registrations per modifier state; the
 * incoming events are matched against the same set. That set and the keys held down are shared
 * between the threads under one mutex, while the list of registrations belongs to the main thread.
 * Teardown withdraws the registrations before it stops the loop and closes the connection.
 */
#include "linux/atspi_keys/atspi_keystroke_listener.hpp"

#include <gio/gio.h>
#include <xcb/xcb.h>

#include <future>

#include "linux/speech/session_bus.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
// The object is exported under this path, and the registry is given the same one when listeners
// are registered and deregistered.
constexpr const char* kListenerPath = "/org/orlo/KeystrokeListener";
constexpr const char* kListenerXml =
    "<node><interface name='org.a11y.atspi.DeviceEventListener'>"
    "<method name='NotifyEvent'><arg direction='in' type='(uiuuisb)'/>"
    "<arg direction='out' type='b'/></method>"
    "</interface></node>";
constexpr int kListenerCallTimeoutMs = 1000;
// These serve twice: as the event type in NotifyEvent, and as the bit position in the
// registration's type mask, where a press becomes 1 and a release 2.
constexpr std::uint32_t kPressEvent = 0;
constexpr std::uint32_t kReleaseEvent = 1;
// Bits outside this mask are cleared before an event is looked up. Control with CapsLock and Mod2
// arrives as 4 + 2 + 16 = 22 and is matched as 4, so the lock keys do not hide a combination.
constexpr std::uint16_t kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// Holding a key repeats its press far more often than this.
constexpr std::uint32_t kRepeatWithinMs = 1000;

// Owns the error a GLib call may set and frees it on every way out of the scope. The field must be
// null again before it is handed to a second call.
struct GErrorText {
    GError* error = nullptr;
    ~GErrorText() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error ? error->message : "unknown error"; }
};

// Asks the session bus where the accessibility bus listens, as that is a bus of its own. Blocks
// for up to the call timeout.
std::optional<std::string> accessibilityBusAddress(SessionBus& session, std::string* whyNot) {
    GDBusConnection* bus = session.connection(whyNot);
    if (!bus) return std::nullopt;
    GErrorText failure;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus",
                                                  "org.a11y.Bus", "GetAddress", nullptr,
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kListenerCallTimeoutMs, nullptr, &failure.error);
    if (!reply) {
        *whyNot = "no accessibility bus (" + failure.text() + ")";
        return std::nullopt;
    }
    const gchar* address = nullptr;
    // The & in the format borrows the string from the reply, so it is copied before the reply is
    // released.
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    return result;
}

// Runs on the listener's thread. Each way through answers the invocation once, since the caller
// waits for a reply.
void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer listener) {
    if (g_strcmp0(method, "NotifyEvent") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
        return;
    }
    guint32 type = 0, hardwareCode = 0, modifiers = 0;
    gint32 keysym = 0, timestamp = 0;
    const gchar* text = nullptr;
    gboolean isText = FALSE;
    g_variant_get(parameters, "((uiuui&sb))", &type, &keysym, &hardwareCode, &modifiers, &timestamp,
                  &text, &isText);
    // The range is tested before the cast: a code of 0x126 would otherwise be cut to 0x26 and pass
    // for another key. A type other than a press is treated as a release.
    const bool taken =
        hardwareCode <= 0xff &&
        static_cast<AtspiKeystrokeListener*>(listener)->keyEvent(
            type == kPressEvent, static_cast<std::uint8_t>(hardwareCode),
            static_cast<std::uint16_t>(modifiers), static_cast<std::uint32_t>(timestamp));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", taken));
}

// The result is a floating reference that the surrounding g_variant_new takes over, so a new list
// is built for each call.
GVariant* keyList(const std::vector<std::uint8_t>& keycodes) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("a(iisi)"));
    // Matched by key code alone: no key sym is 0 and an empty string never matches.
    for (const auto code : keycodes) g_variant_builder_add(&keys, "(iisi)", code, 0, "", 0);
    return g_variant_builder_end(&keys);
}

}  // namespace

AtspiKeystrokeListener::AtspiKeystrokeListener(Logger& logger, OnPress onPress)
    : logger_(logger), onPress_(std::move(onPress)) {}

// When a step fails, the half-started listener is destroyed on return, and its destructor stops
// and joins whatever run had already set going.
std::unique_ptr<AtspiKeystrokeListener> AtspiKeystrokeListener::start(SessionBus& session,
                                                                      Logger& logger,
                                                                      OnPress onPress) {
    std::string whyNot;
    const auto address = accessibilityBusAddress(session, &whyNot);
    std::unique_ptr<AtspiKeystrokeListener> listener(
        new AtspiKeystrokeListener(logger, std::move(onPress)));
    if (!address || !listener->run(*address, &whyNot)) {
        logger.log("Keystroke listener unavailable: " + whyNot + "; hot keys use key grabs.");
        return nullptr;
    }
    return listener;
}

bool AtspiKeystrokeListener::run(const std::string& address, std::string* whyNot) {
    // Made before the thread starts, so that the destructor can reach the loop however far the
    // thread gets.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The connection and the object belong to the thread's own context, so the registry's
    // calls are answered there whatever the main thread is doing.
    thread_ = std::thread([this, address, ready = std::move(ready)]() mutable {
        // GDBus delivers an object's method calls in the context that was the thread's default
        // when the object was registered, so this comes before the registration.
        g_main_context_push_thread_default(context_);
        GErrorText failure;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &failure.error);
        if (!connection_) {
            ready.set_value("cannot connect to the accessibility bus (" + failure.text() + ")");
            g_main_context_pop_thread_default(context_);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kListenerXml, nullptr);
        static const GDBusInterfaceVTable vtable{onMethodCall, nullptr, nullptr, {}};
        objectId_ =
            g_dbus_connection_register_object(connection_, kListenerPath, node->interfaces[0],
                                              &vtable, this, nullptr, &failure.error);
        g_dbus_node_info_unref(node);
        if (objectId_ == 0) {
            ready.set_value("cannot offer the listener (" + failure.text() + ")");
            g_main_context_pop_thread_default(context_);
            return;
        }
        // An empty text means success. It is sent before the loop runs, because the starting
        // thread waits for it and the loop returns only at shutdown.
        ready.set_value("");
        g_main_loop_run(loop_);
        // Done after the loop has ended and on the thread that ran the callbacks.
        g_dbus_connection_unregister_object(connection_, objectId_);
        g_main_context_pop_thread_default(context_);
    });
    // Waits until the thread has set connection_ and objectId_ or given up; from here on this
    // thread may read them without a lock.
    const std::string problem = started.get();
    if (!problem.empty()) {
        *whyNot = problem;
        return false;
    }
    // The registry must be there to take listeners at all.
    GErrorText failure;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kRegistry, kControllerPath, "org.freedesktop.DBus.Peer", "Ping", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, kListenerCallTimeoutMs, nullptr, &failure.error);
    // The thread is already in its loop here; the destructor ends it.
    if (!reply) {
        *whyNot = "the accessibility registry does not answer (" + failure.text() + ")";
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// The order matters: deregistering needs the open connection, and the thread must be joined before
// the connection, loop and context it uses are released.
AtspiKeystrokeListener::~AtspiKeystrokeListener() {
    if (connection_) deregisterAll();
    if (loop_) {
        // The quit is queued into the loop's own context rather than called from here:
        // g_main_loop_quit has no lasting effect on a loop that has not begun to run, whereas a
        // queued call waits for it.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
    }
    if (thread_.joinable()) thread_.join();
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
}

// Builds the full list of registrations and replaces the old ones only if it differs. For
// Control+Shift (5) on one key with NumLock on 16, presses are asked for with 5, 7, 21 and 23. The
// bits in use add up to 23, four bits, so releases take 16 more.
void AtspiKeystrokeListener::listenFor(const std::set<KeyCombination>& combinations,
                                       std::uint16_t numLockMask) {
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLockMask,
                                   static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask)};
    // The registry passes a key only to listeners of its exact modifier state. Presses are
    // asked for with the combination's modifiers; releases with every state the modifiers
    // can be in by then, since they may go up first.
    std::map<std::uint16_t, std::vector<std::uint8_t>> pressKeys;
    std::vector<std::uint8_t> allKeys;
    std::uint16_t used = XCB_MOD_MASK_LOCK | numLockMask;
    for (const auto& combination : combinations) {
        pressKeys[combination.modifiers].push_back(combination.keycode);
        allKeys.push_back(combination.keycode);
        used |= combination.modifiers;
    }
    std::vector<Registration> wanted;
    for (const auto& [modifiers, keycodes] : pressKeys) {
        for (const auto lock : locks)
            wanted.push_back({std::uint32_t(modifiers | lock), keycodes, true});
    }
    if (!allKeys.empty()) {
        // Every subset of the bits in use, walked the usual way.
        for (std::uint16_t subset = used;; subset = (subset - 1) & used) {
            wanted.push_back({subset, allKeys, false});
            // Tested after the push because the state without modifiers counts too. Going on from
            // 0 would wrap round to all the bits in use and never end. With 5 in use the walk is
            // 5, 4, 1, 0.
            if (subset == 0) break;
        }
    }
    {
        // Held for the exchange alone, not during the registry calls below, so that key events are
        // still answered meanwhile.
        std::lock_guard lock(mutex_);
        combinations_ = combinations;
    }
    // The sets are ordered, so equal combinations give equal lists. A refused registration is
    // missing from registered_, so the next call with the same set tries again.
    if (wanted == registered_) return;
    deregisterAll();
    registerAll(wanted);
}

// Appends to registered_, so the caller empties it first. One refusal is logged and the rest still
// go ahead.
void AtspiKeystrokeListener::registerAll(const std::vector<Registration>& registrations) {
    for (const auto& registration : registrations) {
        const std::uint32_t type = registration.presses ? kPressEvent : kReleaseEvent;
        // Synchronous and able to consume, and only what applications report: no X grab.
        // Today's registry takes the event types as a mask, older ones as a list.
        GErrorText failure;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kRegistry, kControllerPath, kControllerInterface,
            "RegisterKeystrokeListener",
            g_variant_new("(o@a(iisi)uu(bbb))", kListenerPath, keyList(registration.keycodes),
                          registration.mask, 1u << type, TRUE, TRUE, FALSE),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kListenerCallTimeoutMs, nullptr,
            &failure.error);
        if (!reply && g_error_matches(failure.error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
            // GLib expects a null error on entry, and the second attempt reuses this one.
            g_clear_error(&failure.error);
            GVariantBuilder types;
            g_variant_builder_init(&types, G_VARIANT_TYPE("au"));
            g_variant_builder_add(&types, "u", type);
            reply = g_dbus_connection_call_sync(
                connection_, kRegistry, kControllerPath, kControllerInterface,
                "RegisterKeystrokeListener",
                g_variant_new("(o@a(iisi)u@au(bbb))", kListenerPath, keyList(registration.keycodes),
                              registration.mask, g_variant_builder_end(&types), TRUE, TRUE, FALSE),
                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kListenerCallTimeoutMs, nullptr,
                &failure.error);
        }
        if (!reply) {
            logger_.log("The accessibility registry refused a keystroke listener: " +
                        failure.text());
            continue;
        }
        g_variant_unref(reply);
        registered_.push_back(registration);
    }
}

// Repeats the path, keys, modifier state and event type of each registration. Failures are ignored
// and the list is emptied in any case, as the destructor also relies on this when the registry has
// gone.
void AtspiKeystrokeListener::deregisterAll() {
    for (const auto& registration : registered_) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kRegistry, kControllerPath, kControllerInterface,
            "DeregisterKeystrokeListener",
            g_variant_new("(o@a(iisi)uu)", kListenerPath, keyList(registration.keycodes),
                          registration.mask,
                          1u << (registration.presses ? kPressEvent : kReleaseEvent)),
            nullptr, G_DBUS_CALL_FLAGS_NONE, kListenerCallTimeoutMs, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    registered_.clear();
}

// True takes the key from the application, false lets it through. Runs on the listener's thread.
bool AtspiKeystrokeListener::keyEvent(bool press, std::uint8_t keycode, std::uint16_t modifiers,
                                      std::uint32_t timestamp) {
    bool firstPress = false;
    {
        std::lock_guard lock(mutex_);
        const auto held = down_.find(keycode);
        if (!press) {
            // Modifiers may go up before the key, so a release counts by its key alone.
            if (held == down_.end()) return false;
            down_.erase(held);
            return true;
        }
        const KeyCombination combination{keycode,
                                         static_cast<std::uint16_t>(modifiers & kCombinationMask)};
        if (!combinations_.contains(combination)) return false;
        // Unsigned subtraction stays right when the clock wraps: 100 after 4294967000 gives 396,
        // still a repeat.
        firstPress = held == down_.end() || timestamp - held->second > kRepeatWithinMs;
        // Renewed by each repeat, so the second counts from the latest one and a key held for ten
        // seconds remains a single press.
        down_[keycode] = timestamp;
    }
    // Called without the mutex, so the callback may take its time or lead to listenFor without a
    // deadlock. The registry still gets its answer only once the callback returns, so it should be
    // brief.
    if (firstPress) onPress_({keycode, static_cast<std::uint16_t>(modifiers & kCombinationMask)});
    return true;
}

}  // namespace orlo::linux_backend
