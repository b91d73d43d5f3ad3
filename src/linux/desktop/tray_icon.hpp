#pragma once

#include <memory>

#include "core/support/logger.hpp"
#include "platform/menus.hpp"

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

    // Whether the desktop has a tray (a StatusNotifierItem host or an XEmbed tray) right now.
    static bool available();

    // Gives the icon its title and shows it (in the tray once the desktop has one).
    void setTitle(const char* title);
    // The menu is built from `menu` each time it is about to open; without a builder it holds
    // "Quit" only.
    void setMenu(TrayMenu menu);
    QMenu& menu() { return *menu_; }

  private:
    void rebuild();

    Logger& logger_;
    TrayMenu source_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace orlo::linux_backend
