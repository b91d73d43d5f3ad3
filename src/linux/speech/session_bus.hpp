#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace orlo::linux_backend {

// The user's D-Bus session bus through GIO, connected on first use; its calls are safe from
// any thread and always bounded by a time-out.
class SessionBus {
  public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The connection, or null (with the reason in error) when there is no session bus.
    GDBusConnection* connection(std::string* error = nullptr);
    // Whether some client owns the well-known name; nothing when the bus did not answer.
    std::optional<bool> nameHasOwner(const char* name, std::chrono::milliseconds timeout);

  private:
    struct Unref {
        void operator()(GDBusConnection* connection) const;
    };
    std::mutex mutex_;
    std::unique_ptr<GDBusConnection, Unref> connection_;
};

}  // namespace orlo::linux_backend
