/*
 * Decides whether a process hands its keys on by matching its process id against the applications
 * in the accessibility registry. Each query lists the registry's children, maps their bus names to
 * process ids through a cache kept between queries, then reads the toolkit name and version of the
 * first match. A failed call ends in "does not pass keys on", so callers see no separate error.
 */
#include "linux/atspi_keys/key_passing_applications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace orlo::linux_backend {
namespace {

// Bounds each single call, not a whole query: one slow application can cost this much for its
// process id and again for each property.
constexpr int kApplicationQueryTimeoutMs = 250;

// Returns a reply the caller must unref, or null on an error, a timeout or a reply of another
// type. Floating arguments are consumed by the call.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* arguments, const GVariantType* replyType) {
    return g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, replyType,
                                       G_DBUS_CALL_FLAGS_NONE, kApplicationQueryTimeoutMs, nullptr,
                                       nullptr);
}

}  // namespace

KeyPassingApplications::KeyPassingApplications(GDBusConnection* accessibilityBus)
    : bus_(accessibilityBus) {}

bool KeyPassingApplications::toolkitPassesKeysOn(const std::string& name,
                                                 const std::string& version) {
    // Only what was seen to hold: Qt joins the registry but passes keys only once a screen
    // reader has woken its bridge, so its windows keep the grab.
    return (name == "GTK" || name == "gtk") &&
           (version.starts_with("3.") || version.starts_with("2."));
}

bool KeyPassingApplications::passesKeysOn(std::int64_t processId) {
    GVariant* reply =
        call(bus_, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
             "org.a11y.atspi.Accessible", "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"));
    if (!reply) return false;
    std::vector<std::pair<std::string, std::string>> applications;
    GVariantIter* children = nullptr;
    g_variant_get(reply, "(a(so))", &children);
    const gchar* busName = nullptr;
    const gchar* path = nullptr;
    // The & formats borrow strings from the reply, so they are copied before it is released.
    while (g_variant_iter_next(children, "(&s&o)", &busName, &path))
        applications.emplace_back(busName, path);
    g_variant_iter_free(children);
    g_variant_unref(reply);

    // Unique names are never reused, so those gone from the registry can be forgotten.
    std::erase_if(processOfBusName_, [&](const auto& known) {
        return std::none_of(applications.begin(), applications.end(), [&](const auto& application) {
            return application.first == known.first;
        });
    });
    for (const auto& [name, root] : applications) {
        const auto process = processOf(name);
        // An application whose process id cannot be had is skipped, so it does not hide a later
        // match.
        if (!process || *process != processId) continue;
        return toolkitPassesKeysOn(property(name, root, "ToolkitName"),
                                   property(name, root, "Version"));
    }
    return false;
}

std::optional<std::uint32_t> KeyPassingApplications::processOf(const std::string& busName) {
    if (const auto known = processOfBusName_.find(busName); known != processOfBusName_.end())
        return known->second;
    GVariant* reply = call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                           g_variant_new("(s)", busName.c_str()), G_VARIANT_TYPE("(u)"));
    // Failures are not cached, so the next query asks again.
    if (!reply) return std::nullopt;
    guint32 process = 0;
    g_variant_get(reply, "(u)", &process);
    g_variant_unref(reply);
    processOfBusName_[busName] = process;
    return process;
}

std::string KeyPassingApplications::property(const std::string& busName, const std::string& path,
                                             const char* name) {
    GVariant* reply =
        call(bus_, busName.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.a11y.atspi.Application", name), G_VARIANT_TYPE("(v)"));
    if (!reply) return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    // A value of another type leaves the text empty, which matches no toolkit. The unpacked value
    // holds its own reference, hence two unrefs.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

}  // namespace orlo::linux_backend
