/*
 * Posts a desktop notification over D-Bus and runs a callback when the user clicks it. Posting
 * subscribes to the action signal, sends the request without waiting and returns a handle; the
 * server's number arrives later in the reply callback. Handle, reply and subscription each hold a
 * reference to one shared state, whose id and withdrawn flag settle whichever comes first, the
 * reply or the withdrawal. Nothing locks that state, so the handle has to be used on the thread
 * whose GLib context delivers the callbacks.
 */
#include "linux/updates/freedesktop_notifications.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace orlo::linux_backend {
namespace {

constexpr const char* kApplicationName = "Orlo";
constexpr const char* kIconName = "orlo";
constexpr const char* kDesktopEntry = "orlo";
constexpr int kNotificationCallTimeoutMs = 5000;

// What the notification's handle, the server's answer and the signal share: each may
// outlive the others.
struct NotificationState {
    GDBusConnection* bus = nullptr;  // owned by the session bus, which outlives the platform
    Logger* logger = nullptr;
    std::function<void()> onAction;
    std::uint32_t id = 0;  // the server's number, once it has answered
    bool withdrawn = false;
    guint subscription = 0;
};
using SharedState = std::shared_ptr<NotificationState>;

// Sent without a callback, so neither success nor failure is noticed: a notification that is
// already gone needs no handling.
void closeOnServer(GDBusConnection* bus, std::uint32_t id) {
    g_dbus_connection_call(bus, kNotificationsService, kNotificationsPath, kNotificationsInterface,
                           "CloseNotification", g_variant_new("(u)", id), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kNotificationCallTimeoutMs, nullptr, nullptr,
                           nullptr);
}

void onActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer data) {
    // A reference of its own keeps the state alive to the end of this function, even if the action
    // destroys the handle and so ends the subscription that owns data.
    const SharedState state = *static_cast<SharedState*>(data);
    std::uint32_t id = 0;
    const gchar* action = nullptr;
    // The "&s" format borrows the string from parameters, so action is not freed and is valid only
    // while parameters is.
    g_variant_get(parameters, "(u&s)", &id, &action);
    // The server's signal covers other notifications as well: if ours is number 7, a click on
    // number 8 stops here. An id of 0 means that the server has not answered yet.
    if (state->withdrawn || state->id == 0 || id != state->id) return;
    if (std::strcmp(action, kDefaultAction) != 0) return;
    // The user's click: the notification has done its work.
    state->withdrawn = true;
    // A copy: the action may withdraw the notification, which lets go of the original.
    const auto run = state->onAction;
    // Runs after withdrawn is set, so a second signal for the same notification does not run the
    // action again.
    if (run) run();
}

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the reference allocated for this call, so each return path below frees it.
    std::unique_ptr<SharedState> owned(static_cast<SharedState*>(data));
    const SharedState& state = *owned;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        state->logger->log(std::string("Could not show the notification: ") + error->message);
        g_error_free(error);
        return;
    }
    g_variant_get(reply, "(u)", &state->id);
    g_variant_unref(reply);
    // Withdrawn before the server answered: it goes now.
    if (state->withdrawn) closeOnServer(state->bus, state->id);
}

class FreedesktopNotification final : public PostedNotification {
  public:
    explicit FreedesktopNotification(SharedState state) : state_(std::move(state)) {}
    // Withdraws the notification. When the server has not answered yet, there is no number to
    // close; the withdrawn flag then makes onNotified close it as soon as the number arrives.
    // After a click the flag is already set and no close is sent.
    ~FreedesktopNotification() override {
        if (!state_ || !state_->bus) return;
        if (state_->subscription)
            g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
        if (!state_->withdrawn && state_->id != 0) closeOnServer(state_->bus, state_->id);
        state_->withdrawn = true;
        // Drops whatever the callback captured now, although a pending reply may keep the state
        // itself alive for longer.
        state_->onAction = nullptr;
    }

  private:
    SharedState state_;
};

}  // namespace

std::unique_ptr<PostedNotification> FreedesktopNotifications::post(
    const NotificationSpec& notification, std::function<void()> onAction) {
    std::string failure;
    GDBusConnection* bus = bus_.connection(&failure);
    if (!bus) {
        logger_.log("Could not show the notification: " + failure);
        // A handle without state: its destructor returns at once, so callers need no null check.
        return std::make_unique<FreedesktopNotification>(nullptr);
    }
    auto state = std::make_shared<NotificationState>();
    state->bus = bus;
    state->logger = &logger_;
    state->onAction = std::move(onAction);
    // Subscribed before the notification exists, so that no click can come before it.
    state->subscription = g_dbus_connection_signal_subscribe(
        bus, kNotificationsService, kNotificationsInterface, "ActionInvoked", kNotificationsPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onActionInvoked, new SharedState(state),
        [](gpointer data) { delete static_cast<SharedState*>(data); });

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions are a flat list of pairs, the key followed by its label. The key must be the one
    // onActionInvoked compares with.
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", notification.actionLabel.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // Building the arguments consumes both builders, so they need no clearing. The 0 replaces no
    // earlier notification, and the -1 leaves the display time to the server.
    g_dbus_connection_call(
        bus, kNotificationsService, kNotificationsPath, kNotificationsInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", kApplicationName, 0u, kIconName,
                      notification.title.c_str(), notification.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kNotificationCallTimeoutMs, nullptr,
        onNotified, new SharedState(state));
    logger_.log("Notification: " + notification.title + ": " + notification.body);
    return std::make_unique<FreedesktopNotification>(std::move(state));
}

}  // namespace orlo::linux_backend
