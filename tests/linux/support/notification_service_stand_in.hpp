/*
 * Answers a notification client's D-Bus calls inside the test process and records them for the
 * test to check. The constructor starts a thread in run, which connects, registers the object,
 * requests the bus name and then serves onCall from its own GLib main loop until the destructor
 * quits it. That thread fills shown_ and closed_, and tests read copies under mutex_; invoke goes
 * the other way, handing the loop a signal to send. Check owned() first, since clients calling the
 * name reach this object only if it was granted.
 */
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlo::testing {

// Stands in for the desktop's notification server: owns org.freedesktop.Notifications on the
// session bus (through a connection and a thread of its own), keeps every notification it is
// asked to show and every one closed, and sends ActionInvoked as a click would.
class NotificationServiceStandIn {
  public:
    struct Shown {
        std::uint32_t id = 0;
        std::string application;
        std::string title;
        std::string body;
        std::vector<std::string> actions;  // key, label, key, label ...
    };

    NotificationServiceStandIn() {
        std::promise<bool> ready;
        auto owned = ready.get_future();
        // Started in the body, when the members declared after thread_ are already constructed.
        // Waiting on the future keeps ready alive for the thread and makes context_, loop_ and
        // connection_ visible here, so later methods read them without the mutex.
        thread_ = std::thread([this, &ready] { run(ready); });
        owned_ = owned.get();
    }
    ~NotificationServiceStandIn() {
        // Queued on the context, the quit takes effect even if g_main_loop_run has not been
        // entered yet; a direct quit would be lost then.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // run still uses the members while it cleans up, so they must outlive it.
        thread_.join();
    }
    NotificationServiceStandIn(const NotificationServiceStandIn&) = delete;
    NotificationServiceStandIn& operator=(const NotificationServiceStandIn&) = delete;

    bool owned() const { return owned_; }
    std::vector<Shown> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::vector<std::uint32_t> closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Sends ActionInvoked(id, action) from the server, as the user's click does.
    void invoke(std::uint32_t id, const std::string& action) {
        // Freed by the unique_ptr in the callback, which runs later on the server's thread; invoke
        // does not wait for it. The callback uses connection_, so call this only when owned() is
        // true. The id is not compared with shown_.
        auto* signal = new Signal{this, id, action};
        g_main_context_invoke(
            context_,
            [](gpointer data) {
                std::unique_ptr<Signal> signal(static_cast<Signal*>(data));
                g_dbus_connection_emit_signal(
                    signal->standIn->connection_, nullptr, kPath, kInterface, "ActionInvoked",
                    g_variant_new("(us)", signal->id, signal->action.c_str()), nullptr);
                // Emitting only queues the message; the flush waits until it has been written out.
                g_dbus_connection_flush_sync(signal->standIn->connection_, nullptr, nullptr);
                return G_SOURCE_REMOVE;
            },
            signal);
    }

  private:
    struct Signal {
        NotificationServiceStandIn* standIn;
        std::uint32_t id;
        std::string action;
    };
    static constexpr const char* kName = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // GIO checks calls against this XML before onCall sees them and refuses unknown methods and
    // wrong argument types, so the format strings in onCall must match these signatures.
    static constexpr const char* kIntrospection =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/></method>"
        "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
        "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
        "</interface></node>";

    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* standIn = static_cast<NotificationServiceStandIn*>(self);
        const std::string name = method;
        if (name == "Notify") {
            const char *application = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
            std::uint32_t replaces = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            std::int32_t timeout = 0;
            // The & strings point into parameters and are copied into shown below; the iterator
            // and the hints are owned here and must be released.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &replaces, &icon,
                          &title, &body, &actions, &hints, &timeout);
            Shown shown{0, application, title, body, {}};
            const char* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) shown.actions.emplace_back(action);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                std::lock_guard lock(standIn->mutex_);
                // Size and insertion share one lock, so ids match positions: the third
                // notification finds two entries, gets id 3 and lands in shown_[2].
                shown.id = static_cast<std::uint32_t>(standIn->shown_.size() + 1);
                standIn->shown_.push_back(shown);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
        } else if (name == "CloseNotification") {
            std::uint32_t id = 0;
            g_variant_get(parameters, "(u)", &id);
            {
                std::lock_guard lock(standIn->mutex_);
                standIn->closed_.push_back(id);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (name == "GetCapabilities") {
            const char* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else {
            // Only GetServerInformation can get here, as the introspection data lists no other
            // method.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "stand-in", "orlo tests", "1", "1.2"));
        }
    }

    void run(std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        // Must come before the object is registered: GIO runs onCall in the context that was the
        // thread's default at registration.
        g_main_context_push_thread_default(context);
        context_ = context;
        loop_ = g_main_loop_new(context, FALSE);
        bool owned = false;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A private connection, not the process-wide one from g_bus_get_sync, keeps this server
        // apart from a client in the same process.
        connection_ = address ? g_dbus_connection_new_for_address_sync(
                                    address,
                                    static_cast<GDBusConnectionFlags>(
                                        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, nullptr, nullptr)
                              : nullptr;
        g_free(address);
        guint registration = 0;
        if (connection_) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
            // Registered before the name is requested, so a client that sees the name finds the
            // object there; calls arriving before the loop runs wait in the context.
            registration = g_dbus_connection_register_object(
                connection_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            // Flag 4 means do not queue: if another server holds the name, the bus answers 3 at
            // once and owned stays false, as only 1 means primary owner. The 2000 ms limit bounds
            // how long the constructor waits for this call.
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            if (reply) {
                guint32 code = 0;
                g_variant_get(reply, "(u)", &code);
                owned = code == 1;
                g_variant_unref(reply);
            }
        }
        // Releases the constructor, on whose stack ready lives, so it must not be touched
        // afterwards. The loop runs even without a connection, until the destructor quits it.
        ready.set_value(owned);
        g_main_loop_run(loop_);
        if (connection_) {
            g_dbus_connection_unregister_object(connection_, registration);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    bool owned_ = false;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    std::vector<std::uint32_t> closed_;
};

}  // namespace orlo::testing
