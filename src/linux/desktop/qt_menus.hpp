#pragma once

#include <functional>

#include "linux/desktop/tray_icon.hpp"
#include "platform/menus.hpp"

class QMenu;

namespace orlo::linux_backend {

// Orlo's menus as Qt Widgets menus, which Orca reads through AT-SPI: popped up at the pointer
// with the keyboard in them, and the tray icon's menu.
class QtMenus final : public Menus {
  public:
    explicit QtMenus(TrayIcon& tray) : tray_(tray) {}

    // Runs the menu's own event loop until it closes; the window the user came from keeps or
    // gets back the focus.
    std::optional<MenuActionId> popUp(const MenuTree& menu) override;
    void setTrayMenu(TrayMenu menu) override { tray_.setMenu(std::move(menu)); }
    bool trayAvailable() const override { return TrayIcon::available(); }

  private:
    TrayIcon& tray_;
};

// Adds the tree's items to the menu; choosing one passes its action to `chosen`.
void fillMenu(QMenu& menu, const MenuTree& tree, const std::function<void(MenuActionId)>& chosen);

}  // namespace orlo::linux_backend
