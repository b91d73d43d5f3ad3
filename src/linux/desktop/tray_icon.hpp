#pragma once

#include <memory>

#include "core/support/logger.hpp"

class QMenu;
class QSystemTrayIcon;

namespace orlo::linux_backend {

// Orlo's one visible surface: an icon in the desktop's system tray titled "Orlo", with the
// status menu.
class TrayIcon {
  public:
    explicit TrayIcon(Logger& logger);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Gives the icon its title and shows it (in the tray once the desktop has one).
    void setTitle(const char* title);
    QMenu& menu() { return *menu_; }

  private:
    Logger& logger_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace orlo::linux_backend
