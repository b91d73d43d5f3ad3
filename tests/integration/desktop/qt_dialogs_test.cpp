#include "linux/qt_dialogs/qt_dialogs.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>
#include <string>

#include "desktop_test_support.hpp"
#include "linux/qt_dialogs/x11_active_window.hpp"

namespace orlo::linux_backend {
namespace {

using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

// Once the alert is the active window, inspects it and then acts on it like a user would.
void whenAlertIsActive(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* alert = QApplication::activeModalWidget();
        if (!alert || !alert->isActiveWindow()) return;
        timer->stop();
        timer->deleteLater();
        act(*alert);
    });
    timer->start(20);
}

AlertSpec prompt() {
    AlertSpec alert;
    alert.message = "Prompt";
    alert.buttons = {"Ok", "Cancel"};
    alert.textField = AlertTextField{"Describe what?", "Analyze the image."};
    return alert;
}

TEST(QtDialogs, TypingIntoTheFieldAndReturnAnswersTheFirstButtonWithTheText) {
    ORLO_REQUIRE_X11();
    QtDialogs dialogs;
    QString focused, placeholder;
    QSize size;
    whenAlertIsActive([&](QWidget& alert) {
        auto* field = alert.findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        focused = QApplication::focusWidget() == field ? "field" : "elsewhere";
        placeholder = field->placeholderText();
        size = field->size();
        xdotool("key ctrl+a BackSpace");
        xdotool("type --delay 20 'What is shown?'");
        xdotool("key Return");
    });
    const auto answer = dialogs.runAlert(prompt());
    EXPECT_EQ(answer.button, 1000);
    EXPECT_EQ(answer.fieldText, "What is shown?");
    EXPECT_EQ(focused, "field");
    EXPECT_EQ(placeholder, "Describe what?");
    EXPECT_EQ(size, QSize(200, 24));
}

TEST(QtDialogs, ButtonsAnswerInOrderAndEscapeAnswersCancel) {
    ORLO_REQUIRE_X11();
    QtDialogs dialogs;
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.message = "Target Window";
    alert.informativeText = "Choose an window to scan.";
    alert.buttons = {"Editor", "Terminal", "Browser"};

    QStringList titles;
    bool firstFocused = false;
    whenAlertIsActive([&](QWidget& shown) {
        for (auto* button : shown.findChildren<QPushButton*>()) titles << button->text();
        firstFocused = QApplication::focusWidget() == shown.findChildren<QPushButton*>().front();
        shown.findChildren<QPushButton*>()[2]->click();
    });
    EXPECT_EQ(dialogs.runAlert(alert).button, 1002);
    EXPECT_EQ(titles, (QStringList{"Editor", "Terminal", "Browser"}));
    EXPECT_TRUE(firstFocused);

    whenAlertIsActive([](QWidget&) { xdotool("key Return"); });
    EXPECT_EQ(dialogs.runAlert(alert).button, 1000);

    whenAlertIsActive([](QWidget&) { xdotool("key Escape"); });
    const auto cancelled = dialogs.runAlert(prompt());
    EXPECT_EQ(cancelled.button, 1001);
}

TEST(QtDialogs, ScreenReadersSeeADialogWithItsTextsFieldAndButtons) {
    ORLO_REQUIRE_X11();
    QtDialogs dialogs;
    QStringList tree;
    whenAlertIsActive([&](QWidget&) {
        // Asked while the alert runs; the answers come from this event loop, so wait in it.
        QProcess reader;
        reader.start("/usr/bin/python3",
                     {ORLO_ACCESSIBLE_TREE, QCoreApplication::applicationName()});
        pumpUntil([&] { return reader.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
        tree = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
        if (tree.size() < 2) tree << QString::fromUtf8(reader.readAllStandardError());
        xdotool("key Escape");
    });
    auto alert = prompt();
    alert.informativeText = "What should the description cover?";
    dialogs.runAlert(alert);
    for (const char* line :
         {"dialog | Prompt", "label | Prompt", "label | What should the description cover?",
          "text | Prompt", "push button | Ok", "push button | Cancel"}) {
        EXPECT_TRUE(tree.contains(line)) << line << "\n" << tree.join('\n').toStdString();
    }
}

TEST(QtDialogs, ReturningFocusActivatesTheWindowTheUserCameFrom) {
    ORLO_REQUIRE_X11();
    // Two windows of another program; the first is active before the alert.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    auto makeWindow = [&](std::int16_t x) {
        const xcb_window_t window = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, x, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(other, window);
        xcb_flush(other);
        return window;
    };
    auto activate = [](xcb_window_t window) {
        return pumpUntil([&] {
            xdotool("windowactivate " + std::to_string(window));
            return X11ActiveWindow::current() == window;
        });
    };
    const xcb_window_t cameFrom = makeWindow(100);
    const xcb_window_t elsewhere = makeWindow(500);
    ASSERT_TRUE(activate(cameFrom));

    QtDialogs dialogs;
    whenAlertIsActive([](QWidget&) { xdotool("key Return"); });
    dialogs.runAlert(prompt());
    // Whatever the window manager focused after the alert, the user returns where they were.
    ASSERT_TRUE(activate(elsewhere));
    dialogs.returnFocus();
    EXPECT_TRUE(pumpUntil([&] { return X11ActiveWindow::current() == cameFrom; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    xcb_disconnect(other);
}

}  // namespace
}  // namespace orlo::linux_backend
