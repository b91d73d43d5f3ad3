/*
 * Plays the screen reader's side of a D-Bus conversation in the test process, so that a test can
 * see which texts were sent to be spoken. The constructor returns once the server thread in run
 * has tried to connect and claim the service's bus name; owned() gives the result. From then on
 * onCall, on that thread, stores each text in presented_ and replies with the fixed answer, while
 * presented() hands out copies under the mutex.
 */
#pragma once

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/speech/orca_service.hpp"

namespace orlo::testing {

// Stands in for a running Orca 49+: owns its service name on the session bus (through a
// connection of its own), offers PresentMessage (s) -> (b) as Orca 49's remote controller
// documents it, and keeps every text given to it, answering `answer`.
class OrcaServiceStandIn {
  public:
    // Both arguments are stored before the thread starts, because run and onCall read them without
    // a lock; neither changes later. Pass false to see how a client takes a refusal, or another
    // service to be found under its name.
    explicit OrcaServiceStandIn(
        bool answer = true, linux_backend::OrcaService service = linux_backend::kOrcaServices[0])
        : answer_(answer), service_(service) {
        std::promise<bool> ready;
        auto owned = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        // Blocks until run reports, so context_ and loop_ are set before the destructor can need
        // them.
        owned_ = owned.get();
    }
    ~OrcaServiceStandIn() {
        // Quitting from inside the loop: a quit sent before the loop runs would be lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // The thread unregisters the object and closes the connection before it ends, and reads
        // service_ and presented_ until then.
        thread_.join();
    }
    OrcaServiceStandIn(const OrcaServiceStandIn&) = delete;
    OrcaServiceStandIn& operator=(const OrcaServiceStandIn&) = delete;

    bool owned() const { return owned_; }
    std::vector<std::string> presented() const {
        std::lock_guard lock(mutex_);
        return presented_;
    }

  private:
    // Built at run time because the interface name depends on the service; it must be the one
    // clients call, or GIO will not pass their calls to onCall.
    std::string introspection() const {
        return std::string("<node><interface name='") + service_.interface +
               "'><method name='PresentMessage'><arg type='s' name='message' direction='in'/>"
               "<arg type='b' direction='out'/></method></interface></node>";
    }

    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* standIn = static_cast<OrcaServiceStandIn*>(self);
        if (std::string(method) != "PresentMessage") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
            return;
        }
        const char* text = nullptr;
        // The text is borrowed from parameters, so it is copied into presented_ before the reply
        // is sent.
        g_variant_get(parameters, "(&s)", &text);
        {
            std::lock_guard lock(standIn->mutex_);
            // Stored whatever the answer is, so a refused text shows up in presented() too. It is
            // also stored before the reply, so a client that has its answer can count on finding
            // the text there.
            standIn->presented_.emplace_back(text);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", standIn->answer_));
    }

    void run(std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        // Makes this context the one in which GIO dispatches onCall; it has to be in place when
        // the object is registered.
        g_main_context_push_thread_default(context);
        context_ = context;
        loop_ = g_main_loop_new(context, FALSE);
        bool owned = false;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* connection = address
                                          ? g_dbus_connection_new_for_address_sync(
                                                address,
                                                static_cast<GDBusConnectionFlags>(
                                                    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                nullptr, nullptr, nullptr)
                                          : nullptr;
        g_free(address);
        guint registration = 0;
        if (connection) {
            // The temporary string lives until the end of this statement, by which time the XML
            // has been parsed.
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection().c_str(), nullptr);
            static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
            registration = g_dbus_connection_register_object(connection, service_.objectPath,
                                                             node->interfaces[0], &vtable, this,
                                                             nullptr, nullptr);
            g_dbus_node_info_unref(node);
            // Asked for last, when the object can already answer. If a real Orca holds the name,
            // the reply is not 1 and owned() is false; with no reply within 2000 ms it is false as
            // well.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", service_.busName, 4u /* do not queue */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            if (reply) {
                guint32 code = 0;
                g_variant_get(reply, "(u)", &code);
                owned = code == 1;  // primary owner
                g_variant_unref(reply);
            }
        }
        ready.set_value(owned);
        // Entered even when connecting failed, so that the destructor's quit and join work the
        // same way in both cases.
        g_main_loop_run(loop_);
        if (connection) {
            g_dbus_connection_unregister_object(connection, registration);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    bool answer_;
    linux_backend::OrcaService service_;
    bool owned_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> presented_;
};

}  // namespace orlo::testing
