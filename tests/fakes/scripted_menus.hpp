#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menus.hpp"

namespace orlo::fakes {

// Menus that keep every tree shown and answer a popped-up menu with the item the script
// names by title (nothing, as Escape, when the script is empty or holds nothing); the tray
// menu is opened and chosen from by the test.
class ScriptedMenus final : public Menus {
  public:
    std::optional<MenuActionId> popUp(const MenuTree& menu) override {
        poppedUp.push_back(menu);
        ++open;
        if (whileOpen) whileOpen(menu);
        --open;
        if (choices.empty()) return std::nullopt;
        const std::optional<std::string> choice = choices.front();
        choices.pop_front();
        if (!choice) return std::nullopt;
        return actionTitled(menu, *choice);
    }
    void setTrayMenu(TrayMenu menu) override { tray = std::move(menu); }
    bool trayAvailable() const override { return hasTray; }

    // What the tray shows when the user opens it; empty when no menu is installed.
    MenuTree openTray() { return tray.build ? tray.build() : MenuTree{}; }
    // Opens the tray menu and chooses the item with the title; false when there is none.
    bool chooseInTray(std::string_view title) {
        const auto action = actionTitled(openTray(), title);
        if (!action || !tray.chosen) return false;
        tray.chosen(*action);
        return true;
    }

    // The action of the first item with the title, depth first.
    static std::optional<MenuActionId> actionTitled(const MenuTree& menu, std::string_view title) {
        for (const MenuItem& item : menu) {
            if (item.title == title && item.action) return item.action;
            if (auto inner = actionTitled(item.submenu, title)) return inner;
        }
        return std::nullopt;
    }

    std::deque<std::optional<std::string>> choices;
    std::function<void(const MenuTree&)> whileOpen;
    std::vector<MenuTree> poppedUp;
    int open = 0;  // popped-up menus on the screen now
    TrayMenu tray;
    bool hasTray = true;
};

}  // namespace orlo::fakes
