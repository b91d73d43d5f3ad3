/*
 * Opens the session bus connection lazily and keeps it for later callers, and asks the bus daemon
 * who owns a name. The mutex covers only the opening. The blocking name query runs after it is
 * released, so a slow bus does not hold up other users of an open connection.
 */
#include "linux/speech/session_bus.hpp"

#include <gio/gio.h>

namespace orlo::linux_backend {

void SessionBus::Unref::operator()(GDBusConnection* connection) const {
    g_object_unref(connection);
}

SessionBus::SessionBus() = default;
SessionBus::~SessionBus() = default;

GDBusConnection* SessionBus::connection(std::string* error) {
    std::lock_guard lock(mutex_);
    if (!connection_) {
        GError* failure = nullptr;
        // A failure leaves the pointer empty, so the next call tries again. Callers borrow the
        // result and must not unref it.
        connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
        if (failure) {
            if (error) *error = failure->message;
            g_error_free(failure);
        }
    }
    return connection_.get();
}

std::optional<bool> SessionBus::nameHasOwner(const char* name, std::chrono::milliseconds timeout) {
    GDBusConnection* bus = connection();
    if (!bus) return std::nullopt;
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(timeout.count()), nullptr, &failure);
    if (!reply) {
        g_error_free(failure);
        return std::nullopt;
    }
    // GLib writes a gboolean, which is int-sized, so a C++ bool must not be passed here.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

}  // namespace orlo::linux_backend
