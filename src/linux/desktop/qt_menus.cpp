#include "linux/desktop/qt_menus.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include "linux/qt_dialogs/x11_active_window.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kMenuName = "Orlo";

// Keeps a menu open when Alt is pressed in it. A Qt menu closes on Alt, as a menu bar's menu
// gives the keyboard back to its bar; but the hot key that pops the menu up holds Alt, and while
// the accessibility registry is asked about each key of an Orlo window, the hot key's own Alt
// press can reach the menu after it opened.
class AltKeepsMenuOpen final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

bool isOurs(std::uint32_t window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window) return true;
    }
    return false;
}

}  // namespace

void fillMenu(QMenu& menu, const MenuTree& tree, const std::function<void(MenuActionId)>& chosen) {
    for (const MenuItem& item : tree) {
        const QString title = QString::fromStdString(item.title);
        if (!item.submenu.empty()) {
            QMenu* submenu = menu.addMenu(title);
            submenu->setAccessibleName(title);
            submenu->setEnabled(item.enabled);
            fillMenu(*submenu, item.submenu, chosen);
            continue;
        }
        QAction* action = menu.addAction(title);
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        const char key = item.keyEquivalent;
        if (key >= 'a' && key <= 'z')
            action->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_A + (key - 'a'))));
        if (item.action) {
            const MenuActionId id = *item.action;
            QObject::connect(action, &QAction::triggered, &menu, [chosen, id] { chosen(id); });
        }
    }
}

std::optional<MenuActionId> QtMenus::popUp(const MenuTree& tree) {
    const std::optional<std::uint32_t> active = X11ActiveWindow::current();
    const std::uint32_t previous = active && !isOurs(*active) ? *active : 0;  // 0: none

    AltKeepsMenuOpen altKeepsMenuOpen;  // outlives the menus it watches
    QMenu menu;
    menu.setTitle(kMenuName);
    menu.setAccessibleName(kMenuName);
    std::optional<MenuActionId> answer;
    fillMenu(menu, tree, [&answer](MenuActionId id) { answer = id; });
    menu.installEventFilter(&altKeepsMenuOpen);
    for (QMenu* submenu : menu.findChildren<QMenu*>())
        submenu->installEventFilter(&altKeepsMenuOpen);
    // Orca learns of a menu only from the focus of one of its items, so the first item is
    // selected as soon as the menu shows, the way Down selects it: setActiveAction would also
    // open its submenu.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        QCoreApplication::postEvent(&menu,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    });
    menu.exec(QCursor::pos());

    // A menu takes the keyboard without activating a window, but a window manager may still
    // have moved the focus meanwhile.
    if (previous != 0 && X11ActiveWindow::current() != previous)
        X11ActiveWindow::activate(previous);
    return answer;
}

}  // namespace orlo::linux_backend
