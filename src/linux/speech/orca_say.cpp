#include "linux/speech/orca_say.hpp"

#include <gio/gio.h>

#include <string>

#include "linux/speech/orca_service.hpp"
#include "linux/speech/session_bus.hpp"

namespace orlo::linux_backend {

namespace {
constexpr const char* kNotPresented = "Orca did not present the message";
constexpr const char* kPresentFailed = "Orca's PresentMessage failed: ";

// Outcome of asking Orca over D-Bus: presented, refused with a reason, or no Orca service.
struct BusAnswer {
    bool serviceMissing = false;
    ScreenReaderSay::Result result;
};

// PresentMessage (s) -> (b), as Orca 49's remote controller documents it.
BusAnswer presentMessage(GDBusConnection* bus, const OrcaService& service, const std::string& text,
                         int timeoutMs) {
    GError* failure = nullptr;
    // No auto-start: a D-Bus activation file must not launch a second screen reader.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service.busName, service.objectPath, service.interface, "PresentMessage",
        g_variant_new("(s)", text.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs, nullptr, &failure);
    BusAnswer answer;
    if (!reply) {
        answer.serviceMissing =
            g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        answer.result.error = std::string(kPresentFailed) + failure->message;
        g_error_free(failure);
        return answer;
    }
    gboolean presented = FALSE;
    g_variant_get(reply, "(b)", &presented);
    g_variant_unref(reply);
    if (presented) {
        answer.result.text = text;
    } else {
        answer.result.error = kNotPresented;
    }
    return answer;
}

}  // namespace

OrcaSay::OrcaSay(SessionBus& bus, SpeechDispatcherClient& speechDispatcher,
                 std::chrono::milliseconds timeout)
    : bus_(bus), speechDispatcher_(speechDispatcher), timeout_(timeout) {}

ScreenReaderSay::Result OrcaSay::speak(std::string_view text, Announcement kind) {
    const std::string message(text);
    // One round trip per name: the bus answers "no such name" at once for an Orca without
    // the service, so there is no separate ownership check before the call.
    GDBusConnection* bus = kind == Announcement::interruptible ? bus_.connection() : nullptr;
    for (const OrcaService& service : kOrcaServices) {
        if (!bus) break;
        auto answer = presentMessage(bus, service, message, static_cast<int>(timeout_.count()));
        if (!answer.serviceMissing) return answer.result;
    }
    if (auto error = speechDispatcher_.sayAndWait(message, kind, timeout_)) {
        return {std::nullopt, *error};
    }
    return {message, ""};
}

}  // namespace orlo::linux_backend
