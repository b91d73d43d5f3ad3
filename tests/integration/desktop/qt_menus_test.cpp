#include "linux/desktop/qt_menus.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include "desktop_test_support.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/desktop/tray_icon.hpp"

namespace orlo::linux_backend {
namespace {

using orlo::fakes::RecordingLogger;
using orlo::testing::pumpFor;
using orlo::testing::xdotool;

// The hot key that pops the menu up holds Alt. When its Alt press reaches the menu late, as
// the accessibility bridge hands an Orlo window's keys back once the registry has seen them,
// the menu stays open and the keyboard still chooses in it.
TEST(QtMenus, TheHotKeysLateAltPressLeavesThePoppedUpMenuOpen) {
    ORLO_REQUIRE_X11();
    RecordingLogger logger;
    TrayIcon tray(logger);
    QtMenus menus(tray);
    MenuItem log;
    log.title = "Log";
    log.action = 7;
    MenuItem settings;
    settings.title = "Settings";
    settings.submenu = {log};
    MenuItem quit;
    quit.title = "Quit";
    quit.action = 9;
    const MenuTree tree = {settings, quit};
    bool openAfterAlt = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->activeAction()) return;
        poll.stop();
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(menu, &alt);
        pumpFor(std::chrono::milliseconds(100));
        openAfterAlt = QApplication::activePopupWidget() == menu && menu->isVisible();
        xdotool("key Down Return");
    });
    poll.start(20);
    const auto chosen = menus.popUp(tree);
    EXPECT_TRUE(openAfterAlt);
    EXPECT_EQ(chosen, std::optional<MenuActionId>(9));
}

}  // namespace
}  // namespace orlo::linux_backend
