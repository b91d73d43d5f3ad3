#include "linux/desktop/tray_icon.hpp"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

#include "desktop_test_support.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo::linux_backend {
namespace {

using orlo::testing::pumpUntil;

QStringList titles(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions()) list << action->text();
    return list;
}

// The tray's menu must show the settings as stored when the user opens it, and a choice must
// not run inside the menu's own signal, where a dialog it opens would nest in the menu.
TEST(TrayIcon, TheMenuIsBuiltAtEveryOpeningAndAChoiceArrivesOnceItHasClosed) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger log;
    TrayIcon tray(log);
    bool stored = false;
    std::vector<MenuActionId> chosen;
    tray.setMenu(TrayMenu{[&] {
                              MenuItem toggle;
                              toggle.title = "Log";
                              toggle.action = 7;
                              toggle.checked = stored;
                              MenuItem holder;
                              holder.title = "Settings";
                              holder.submenu = {toggle};
                              return MenuTree{holder};
                          },
                          [&](MenuActionId action) { chosen.push_back(action); }});
    stored = true;  // changed after the menu was installed, as by an earlier choice

    QMenu& menu = tray.menu();
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(pumpUntil([&] { return menu.isVisible(); }));
    ASSERT_EQ(titles(menu), QStringList{"Settings"});
    QMenu* settings = menu.actions().front()->menu();
    ASSERT_TRUE(settings);
    ASSERT_EQ(titles(*settings), QStringList{"Log"});
    QAction* toggle = settings->actions().front();
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->isChecked());

    toggle->trigger();
    EXPECT_TRUE(chosen.empty()) << "the choice ran inside the menu's signal";
    menu.hide();
    ASSERT_TRUE(pumpUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<MenuActionId>{7});

    // Once Orlo is gone, the tray can still quit.
    tray.setMenu({});
    EXPECT_EQ(titles(menu), QStringList{"Quit"});
}

}  // namespace
}  // namespace orlo::linux_backend
