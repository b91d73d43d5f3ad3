/*
 * Shows real alerts and save dialogs and answers them as a user would, with keys sent through the
 * X server. runAlert and runSaveDialog return only when the dialog is answered, so the tests first
 * leave an action with whenAlertIsActive, which a timer runs inside the dialog's own event loop,
 * and then open the dialog. What the action saw is kept in local variables and checked after the
 * call. Further checks look from outside the program: at the pixels on the screen, at the active
 * window and at what a screen reader is told.
 */
#include "linux/qt_dialogs/qt_dialogs.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "desktop_test_support.hpp"
#include "linux/qt_dialogs/x11_active_window.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_screen_capture.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

// Once the alert is the active window, inspects it and then acts on it like a user would.
void whenAlertIsActive(std::function<void(QWidget&)> act) {
    // On the heap because this function returns at once, while the timer goes on firing until the
    // dialog is up.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* alert = QApplication::activeModalWidget();
        // A modal widget exists before the window manager has activated its window, and keys sent
        // in that gap would go to another window.
        if (!alert || !alert->isActiveWindow()) return;
        // Stopped before act runs, since act may turn the event loop itself and the timer would
        // then start it a second time. The timer is deleted later because this code runs inside
        // its signal.
        timer->stop();
        timer->deleteLater();
        act(*alert);
    });
    timer->start(20);
}

// The field shows "Describe what?" as its placeholder and starts with "Analyze the image." as its
// text.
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
        // Clears the text the field starts with. xdotool blocks this event loop while it runs, so
        // the dialog handles all these keys, in their order, after the action has returned.
        xdotool("key ctrl+a BackSpace");
        xdotool("type --delay 20 'What is shown?'");
        xdotool("key Return");
    });
    const auto answer = dialogs.runAlert(prompt());
    // Answers count from 1000 in the order of the buttons, so the first is 1000 and the third
    // 1002.
    EXPECT_EQ(answer.button, 1000);
    EXPECT_EQ(answer.fieldText, "What is shown?");
    EXPECT_EQ(focused, "field");
    EXPECT_EQ(placeholder, "Describe what?");
    EXPECT_EQ(size, QSize(200, 24));
}

TEST(QtDialogs, ButtonsAnswerInOrder) {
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
        // Read before the click, which closes the alert and takes the focus away.
        firstFocused = QApplication::focusWidget() == shown.findChildren<QPushButton*>().front();
        shown.findChildren<QPushButton*>()[2]->click();
    });
    EXPECT_EQ(dialogs.runAlert(alert).button, 1002);
    EXPECT_EQ(titles, (QStringList{"Editor", "Terminal", "Browser"}));
    EXPECT_TRUE(firstFocused);

    // No button is clicked here: Return alone has to choose the first one.
    whenAlertIsActive([](QWidget&) { xdotool("key Return"); });
    EXPECT_EQ(dialogs.runAlert(alert).button, 1000);
}

// Asks the alert's window to close the way a window manager's close button does.
void sendDeleteWindow(QWidget& alert) {
    // Qt's own connection to the X server, so it is neither opened nor closed here.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        // Without a reply the atom is none instead of a read through a null pointer; the reply is
        // memory that the caller has to free.
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Says that the data are 32-bit words. For WM_PROTOCOLS the first word names the protocol and
    // the second carries a time.
    message.format = 32;
    message.window = static_cast<xcb_window_t>(alert.winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this program, so it arrives like one from a window manager.
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Dismissing an alert chooses nothing, even when no button says "Cancel": a model list or a
// window list must not answer with its last entry.
TEST(QtDialogs, EscapeOrClosingTheWindowAnswersCancelledWhateverTheButtons) {
    ORLO_REQUIRE_X11();
    AlertSpec models;
    models.message = "Choose a Model";
    models.buttons = {"gpt-4o", "gpt-4o-mini", "llava"};
    AlertSpec withCancel = prompt();
    // Names no buttons at all, so dismissing it must work without any entry to fall back on.
    AlertSpec onlyOk;
    onlyOk.message = "Nothing found.";

    struct Dismissal {
        const char* name;
        std::function<void(QWidget&)> act;
    };
    // The three take different ways: Escape goes to the dialog as a key, Alt+F4 is taken by the
    // window manager, and the message reaches the window directly.
    const Dismissal dismissals[] = {
        {"Escape", [](QWidget&) { xdotool("key Escape"); }},
        {"the window manager's close key", [](QWidget&) { xdotool("key alt+F4"); }},
        {"WM_DELETE_WINDOW", sendDeleteWindow},
    };
    QtDialogs dialogs;
    for (const auto& dismissal : dismissals) {
        // Each way of closing meets each alert, nine runs in all, with the same QtDialogs.
        for (const AlertSpec* alert : {&models, &withCancel, &onlyOk}) {
            whenAlertIsActive(dismissal.act);
            EXPECT_EQ(dialogs.runAlert(*alert).button, kAlertCancelled)
                << dismissal.name << " on " << alert->message;
        }
    }
}

// Another program's window of one colour, slow to repaint what gets uncovered.
//
// It waits before painting, as a busy program does, on a thread of its own.
class SlowPainter {
  public:
    // Full red and full blue without green, so the bytes read the same whichever of the two comes
    // first in a pixel.
    static constexpr std::uint32_t kColour = 0xFF00FF;

    explicit SlowPainter(std::chrono::milliseconds delay)
        : connection_(xcb_connect(nullptr, nullptr)), delay_(delay) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // No background: the server leaves whatever was on screen until the program paints.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
        // As large as the screen, so that an alert has the painter beneath it wherever it is
        // placed.
        size_ = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          size_.width, size_.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND, &kColour);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        // Started last, because serve() uses the connection, the window, the graphics context and
        // the size set above.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread sleeps in xcb_wait_for_event, so the window sends itself a message to wake and
    // end it. The connection may close only after the join, as the thread uses it until then.
    ~SlowPainter() {
        xcb_client_message_event_t stop{};
        stop.response_type = XCB_CLIENT_MESSAGE;
        stop.format = 32;
        stop.window = window_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&stop));
        xcb_flush(connection_);
        thread_.join();
        xcb_disconnect(connection_);
    }
    SlowPainter(const SlowPainter&) = delete;
    SlowPainter& operator=(const SlowPainter&) = delete;

  private:
    void serve() {
        // The wait answers null when the connection breaks, which ends the loop too.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            // The top bit marks events sent by a client. Without the mask the destructor's message
            // would arrive as 33 + 128 = 161, not match XCB_CLIENT_MESSAGE, which is 33, and the
            // join would wait forever.
            const auto type = event->response_type & 0x7f;
            std::free(event);
            if (type == XCB_CLIENT_MESSAGE) return;
            if (type != XCB_EXPOSE) continue;
            // During this time the uncovered area still shows the old picture, which is the state
            // a scan must not catch.
            std::this_thread::sleep_for(delay_);
            // The window's own size: the server's damage boxes are 16-bit, and a huge fill of a
            // framed window wraps around and reports no damage at all.
            xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &size_);
            xcb_flush(connection_);
        }
    }

    xcb_connection_t* connection_;
    std::chrono::milliseconds delay_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_rectangle_t size_{};
    std::thread thread_;
};

// Pixels of the area that are not the painter's colour.
int foreignPixels(X11ScreenCapture& capture, const QRect& area) {
    const auto shot = capture.capture(
        Rect{static_cast<double>(area.x()), static_cast<double>(area.y()),
             static_cast<double>(area.width()), static_cast<double>(area.height())});
    // A failed capture gives -1, so that it can never pass for an area with 0 foreign pixels.
    if (!shot.image) return -1;
    int foreign = 0;
    for (int y = 0; y < shot.image->height; ++y) {
        // Rows are found by the stride, since a row in memory may be longer than its width times 4
        // bytes.
        const std::uint8_t* pixel = shot.image->pixels.data() + y * shot.image->stride;
        for (int x = 0; x < shot.image->width; ++x, pixel += 4) {
            // The fourth byte of the pixel does not count.
            if (pixel[0] != 0xFF || pixel[1] != 0x00 || pixel[2] != 0xFF) {
                ++foreign;
            }
        }
    }
    return foreign;
}

// A scan right after an alert photographs what lies beneath it, never the alert.
TEST(QtDialogs, TheAlertIsGoneFromTheScreenWhenItAnswers) {
    ORLO_REQUIRE_X11();
    X11Connection x11;
    ASSERT_TRUE(x11.connected());
    X11ScreenCapture capture(x11);
    // The area checked later leaves out 300 pixels at the left and right and 200 at the top and
    // bottom; a screen of 1280 by 1024 would leave 680 by 624.
    const QRect screen(0, 0, x11.screen()->width_in_pixels, x11.screen()->height_in_pixels);
    // Xvfb's software pointer keeps a stale copy of what lay beneath it, so keep it aside.
    ASSERT_TRUE(xdotool("mousemove 0 0"));
    QtDialogs dialogs;
    AlertSpec alert = prompt();
    alert.message = "Target Window";
    alert.informativeText = "Choose a window to scan.";
    // Once a program that repaints at once, and once one that leaves the alert's picture standing
    // for a while.
    for (const auto delay : {0ms, 150ms}) {
        SlowPainter painter(delay);
        // The window manager may frame and place the painter; its middle is painted anyway.
        const QRect middle = screen.adjusted(300, 200, -300, -200);
        // The painter has to cover the area before the first alert, or pixels from earlier would
        // be taken for the alert's.
        ASSERT_TRUE(pumpUntil([&] { return foreignPixels(capture, middle) == 0; }))
            << "the painter never painted: " << foreignPixels(capture, middle);
        for (int round = 0; round < 4; ++round) {
            QRect shown;
            whenAlertIsActive([&](QWidget& window) {
                // Taken with the window manager's frame, which has to be gone as well, and while
                // the window is still shown.
                shown = window.frameGeometry();
                // Even rounds accept the alert and odd rounds dismiss it, so both ways of closing
                // are measured.
                xdotool(round % 2 ? "key Escape" : "key Return");
            });
            dialogs.runAlert(alert);
            // Beyond the middle nobody has checked that the painter's colour is there, so a count
            // of foreign pixels would prove nothing.
            ASSERT_TRUE(middle.contains(shown)) << "the alert showed outside the painted area";
            // Captured directly after the answer, without turning the event loop, so runAlert
            // itself has to wait until the area beneath is painted again.
            EXPECT_EQ(foreignPixels(capture, shown), 0)
                << "delay " << delay.count() << " ms, round " << round;
        }
    }
}

TEST(QtDialogs, ScreenReadersSeeADialogWithItsTextsFieldAndButtons) {
    ORLO_REQUIRE_X11();
    QtDialogs dialogs;
    QStringList tree;
    whenAlertIsActive([&](QWidget&) {
        // Asked while the alert runs; the answers come from this event loop, so wait in it.
        tree =
            orlo::testing::runReader(ORLO_ACCESSIBLE_TREE, {QCoreApplication::applicationName()});
        // Sent only after the tree has been read, since the dialog has to stay open for the
        // reader.
        xdotool("key Escape");
    });
    auto alert = prompt();
    alert.informativeText = "What should the description cover?";
    dialogs.runAlert(alert);
    // Each entry is a role and a name and has to match a whole line. The text field carries the
    // alert's message as its name.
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
    // Asks again on each turn until the window really is the active one, because a new window may
    // not be ready for the first request.
    auto activate = [](xcb_window_t window) {
        return pumpUntil([&] {
            xdotool("windowactivate " + std::to_string(window));
            return X11ActiveWindow::current() == window;
        });
    };
    // At 300 pixels wide the windows span 100 to 400 and 500 to 800, so neither covers the other.
    const xcb_window_t cameFrom = makeWindow(100);
    const xcb_window_t elsewhere = makeWindow(500);
    // Has to be active before the alert opens, as this is the window that returnFocus must find
    // again.
    ASSERT_TRUE(activate(cameFrom));

    QtDialogs dialogs;
    whenAlertIsActive([](QWidget&) { xdotool("key Return"); });
    dialogs.runAlert(prompt());
    // Whatever the window manager focused after the alert, the user returns where they were.
    ASSERT_TRUE(activate(elsewhere));
    // The other window is active by now, so the check below can pass only if this call changes it.
    dialogs.returnFocus();
    EXPECT_TRUE(pumpUntil([&] { return X11ActiveWindow::current() == cameFrom; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    xcb_disconnect(other);
}

}  // namespace
}  // namespace orlo::linux_backend

namespace orlo::linux_backend {
namespace {

using orlo::testing::Announcements;

// What the prompt's field holds as its window shows, before the window is active.
class FieldAtShow final : public QObject {
  public:
    // On the application the filter sees the events of all its widgets, also of dialogs that are
    // created inside runAlert and that the test cannot reach beforehand.
    FieldAtShow() { qApp->installEventFilter(this); }
    ~FieldAtShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The filter runs before the dialog handles its own Show event, so the text is the one the
        // field had up to then.
        if (dialog && event->type() == QEvent::Show) {
            if (auto* field = dialog->findChild<QLineEdit*>()) texts << field->text();
        }
        // Only looks on: the event goes its usual way.
        return false;
    }
    QStringList texts;
};

// Orca speaks the events in the order they come: text in the field while its window is not
// yet active is read before the window's title, and a focus reported then comes first too.
TEST(QtDialogs, AScreenReaderHearsThePromptsWindowBeforeItsField) {
    ORLO_REQUIRE_X11();
    // Has to listen before the first dialog opens, or that opening would be missing from the
    // counts.
    Announcements announcements;
    ASSERT_TRUE(announcements.listening());
    FieldAtShow atShow;
    QtDialogs dialogs;
    constexpr int kOpenings = 4;
    for (int i = 0; i < kOpenings; ++i) {
        QString selected;
        whenAlertIsActive([&](QWidget& alert) {
            // Time for the selection to follow the activation before the dialog goes.
            orlo::testing::pumpFor(300ms);
            // The whole starting text has to be in the field and selected by now, although the
            // field was empty when the window was shown.
            selected = alert.findChild<QLineEdit*>()->selectedText();
            xdotool("key Escape");
        });
        dialogs.runAlert(prompt());
        EXPECT_EQ(selected, "Analyze the image.") << "opening " << i;
    }
    // One empty text for each opening; a missing entry would fail as well, as the lists would
    // differ in length.
    EXPECT_EQ(atShow.texts, QStringList(kOpenings, QString()))
        << "the field held text before its window was active";
    // The last events reach the listener through another process, so they get time to arrive
    // before the lines are read.
    orlo::testing::pumpFor(500ms);
    const QStringList lines = announcements.lines();
    const QString log = lines.join('\n');
    // Follows the window's state through the log: activate, focused, deactivate passes, while a
    // focused line ahead of activate finds this still false and fails.
    bool active = false;
    int activations = 0, focused = 0;
    for (const QString& line : lines) {
        if (line == "activate | dialog | Prompt") {
            active = true;
            ++activations;
        } else if (line == "deactivate | dialog | Prompt") {
            active = false;
        } else if (line == "focused | text | Prompt") {
            ++focused;
            EXPECT_TRUE(active) << "the field came before the window\n" << log.toStdString();
        }
    }
    // Exactly one of each per opening, so a title or a field announced twice fails too.
    EXPECT_EQ(activations, kOpenings) << log.toStdString();
    EXPECT_EQ(focused, kOpenings) << log.toStdString();
}

TEST(QtDialogs, TheSaveDialogOffersTheNameAndAnswersTheFileTypedWithItsExtension) {
    ORLO_REQUIRE_X11();
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // made.
    char pattern[] = "/tmp/orlo-save-dialog.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    SaveDialogSpec spec;
    spec.title = "Save Your File";
    spec.message = "Choose a destination and save your file.";
    spec.fileTypeName = "PNG image";
    spec.extension = "png";
    spec.defaultName = "Gedit.png";

    QtDialogs dialogs;
    QString title, offered, focused, description;
    whenAlertIsActive([&](QWidget& dialog) {
        title = dialog.windowTitle();
        description = dialog.accessibleDescription();
        // Null when something other than a line edit has the focus; the test then records
        // "elsewhere" and an empty name.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        focused = field ? "name field" : "elsewhere";
        offered = field ? field->text() : QString();
        xdotool("key ctrl+a BackSpace");
        // Typed as a full path and without the extension, so "shot" has to come back as "shot.png"
        // in the temporary folder.
        xdotool("type --delay 20 '" + folder + "/shot'");
        xdotool("key Return");
    });
    EXPECT_EQ(dialogs.runSaveDialog(spec), std::filesystem::path(folder + "/shot.png"));
    EXPECT_EQ(title, "Save Your File");
    EXPECT_EQ(description, "Choose a destination and save your file.");
    EXPECT_EQ(focused, "name field");
    EXPECT_EQ(offered, "Gedit.png");

    whenAlertIsActive([](QWidget&) { xdotool("key Escape"); });
    // A dismissed dialog answers with no path at all, not with the name it offered.
    EXPECT_EQ(dialogs.runSaveDialog(spec), std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orlo::linux_backend
