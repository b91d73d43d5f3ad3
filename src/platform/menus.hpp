#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlo {

// What an item does when chosen; the application gives the numbers their meaning.
using MenuActionId = int;

// One entry of a menu as data: a plain item, a check item or the holder of a submenu.
struct MenuItem {
    std::string title;
    std::optional<MenuActionId> action;  // nothing: choosing the item only closes the menu
    std::optional<bool> checked;         // present: the item shows an on/off state
    bool enabled = true;
    char keyEquivalent = 0;  // a letter taken with the platform's menu modifier, or none
    std::vector<MenuItem> submenu;
};

using MenuTree = std::vector<MenuItem>;

// The tray icon's menu, built afresh each time it is about to open.
struct TrayMenu {
    std::function<MenuTree()> build;
    std::function<void(MenuActionId)> chosen;
};

// Shows Orlo's menu: popped up at the pointer, or as the tray icon's menu. Main thread only.
class Menus {
  public:
    virtual ~Menus() = default;
    Menus() = default;
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // Shows the menu at the pointer with the keyboard focus in it, so the screen reader
    // announces it, and waits until it closes: the chosen item's action, or nothing when it
    // was dismissed. The window that was active before has the focus again afterwards.
    virtual std::optional<MenuActionId> popUp(const MenuTree& menu) = 0;
    // Makes the tray icon's menu come from `menu`; an empty `build` leaves it with "Quit" only.
    virtual void setTrayMenu(TrayMenu menu) = 0;
    // Whether the desktop has a tray that shows Orlo's icon.
    virtual bool trayAvailable() const = 0;
};

}  // namespace orlo
