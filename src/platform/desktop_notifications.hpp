#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orlo {

// A notification as the desktop shows it: clicking it, or its one button, is its action.
struct NotificationSpec {
    std::string title;
    std::string body;
    std::string actionLabel;  // the button's text
};

// A notification on show. Destroying it withdraws it from the desktop and forgets its action.
class PostedNotification {
  public:
    virtual ~PostedNotification() = default;
    PostedNotification() = default;
    PostedNotification(const PostedNotification&) = delete;
    PostedNotification& operator=(const PostedNotification&) = delete;
};

// The desktop's notification service.
class DesktopNotifications {
  public:
    virtual ~DesktopNotifications() = default;
    DesktopNotifications() = default;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows the notification; `onAction` runs on the main thread when the user clicks it or
    // its button, while the handle lives. Without a notification service nothing is shown and
    // the reason is logged. Main thread only.
    virtual std::unique_ptr<PostedNotification> post(const NotificationSpec& notification,
                                                     std::function<void()> onAction) = 0;
};

}  // namespace orlo
