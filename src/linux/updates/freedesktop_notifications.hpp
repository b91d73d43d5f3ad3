#pragma once

#include "core/support/logger.hpp"
#include "linux/speech/session_bus.hpp"
#include "platform/desktop_notifications.hpp"

namespace orlo::linux_backend {

inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
// The action the server invokes when the notification itself is clicked.
inline constexpr const char* kDefaultAction = "default";

// Notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Calls never wait for the server: the answers and the action signals come
// through the main thread's GLib context, which Qt's event loop runs.
class FreedesktopNotifications final : public DesktopNotifications {
  public:
    FreedesktopNotifications(SessionBus& bus, Logger& logger) : bus_(bus), logger_(logger) {}

    std::unique_ptr<PostedNotification> post(const NotificationSpec& notification,
                                             std::function<void()> onAction) override;

  private:
    SessionBus& bus_;
    Logger& logger_;
};

}  // namespace orlo::linux_backend
