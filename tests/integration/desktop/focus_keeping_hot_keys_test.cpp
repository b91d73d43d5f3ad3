/*
 * Presses global hot keys with xdotool and checks that their callbacks run while the window in
 * front keeps its keyboard focus. Two kinds of window take turns: a Python GTK program that prints
 * the focus changes and keys it gets, and a bare X window that takes no part in accessibility. For
 * the first the hot keys must work without a grab, for the second through one, so the tests follow
 * grabbing() as the active window changes. Everything happens in the Qt event loop, which the
 * tests keep turning with pumpUntil and pumpFor.
 */
#include "linux/atspi_keys/focus_keeping_hot_keys.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "core/shortcuts/shortcut.hpp"
#include "desktop_test_support.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/atspi_keys/key_passing_applications.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/speech/session_bus.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpFor;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

constexpr std::uint32_t kMacW = 13;
// Has to stay the same combination as the ctrl+alt+shift+w that the tests press; the Option key is
// Alt there.
constexpr std::uint32_t kControlOptionShift = kControlKey | kOptionKey | kShiftKey;

// A GTK 3 application, which hands its keys to the accessibility registry first.
class GtkWindow {
  public:
    // Waits in three steps, each only if the one before worked: the script prints "ready", xdotool
    // finds and activates the window by its exact title, and the script prints "focus-in". A
    // failure leaves ready_ false and does not throw.
    explicit GtkWindow(const QString& title)
        : title_(title), process_("/usr/bin/python3", {ORLO_GTK_KEY_WINDOW, title.toStdString()}) {
        ready_ =
            pumpUntil([&] { return output().contains("ready"); }, 20s) &&
            xdotool("search --sync --name '^" + title.toStdString() + "$' windowactivate --sync") &&
            pumpUntil([&] { return output().contains("focus-in"); }, 10s);
    }
    bool ready() const { return ready_; }
    QString output() {
        // New output is added to what came before, because the conditions search the whole text
        // again on each turn.
        seen_ += QString::fromStdString(process_.takeOutput());
        return seen_;
    }
    // What arrived since the window had the focus at first.
    QString sinceReady() { return output().section("focus-in", 1); }

  private:
    QString title_;
    orlo::testing::ChildProcess process_;
    QString seen_;
    bool ready_ = false;
};

// A window of a program without accessibility: a bare X window of its own connection.
class PlainWindow {
  public:
    PlainWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The requests wait in the connection's buffer until the flush; without it the window
        // might never appear.
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    // Closing the connection also makes the X server destroy the window.
    ~PlainWindow() { xcb_disconnect(connection_); }
    bool activate() { return xdotool("windowactivate --sync " + std::to_string(window_)); }

  private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

struct FocusKeepingHotKeysTest : ::testing::Test {
    void SetUp() override {
        // A skip here returns from SetUp, and GoogleTest then does not run the test body, so
        // hotKeys is never used while null.
        ORLO_REQUIRE_X11();
        // GTK joins the accessibility bus as it does under a screen reader.
        if (std::system("gsettings set org.gnome.desktop.interface toolkit-accessibility true "
                        ">/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no gsettings";
        mainThread = std::make_unique<QtMainThread>(*QCoreApplication::instance());
        hotKeys = FocusKeepingHotKeys::forApplication(session, logger, *mainThread);
        ASSERT_TRUE(hotKeys);
    }

    SessionBus session;
    fakes::RecordingLogger logger;
    std::unique_ptr<QtMainThread> mainThread;
    // Built from the three members above and declared last, so it is destroyed before them.
    std::unique_ptr<FocusKeepingHotKeys> hotKeys;
};

TEST_F(FocusKeepingHotKeysTest, AGtkWindowKeepsItsFocusAndLosesOnlyTheHotKey) {
    GtkWindow window("Focus Keeper");
    ASSERT_TRUE(window.ready()) << window.output().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !hotKeys->grabbing(); }, 10s))
        << "the GTK window's keys are still grabbed";
    // Declared before the registration, whose callback refers to it, so it is still there when the
    // registration goes.
    int pressed = 0;
    auto registration =
        hotKeys->registerHotKey(kMacW, kControlOptionShift, [&pressed] { ++pressed; });
    // The registry hears of the combinations once the main thread is back in its loop.
    pumpFor(200ms);

    ASSERT_TRUE(xdotool("key ctrl+alt+shift+w"));
    EXPECT_TRUE(pumpUntil([&] { return pressed == 1; }, 5s));
    // A key that is no hot key still reaches the window, after the hot key would have.
    ASSERT_TRUE(xdotool("key x"));
    ASSERT_TRUE(pumpUntil([&] { return window.output().contains("key x"); }, 5s));
    // Leaves time for a second call of the callback, which the exact count below would reveal.
    pumpFor(200ms);
    EXPECT_EQ(pressed, 1);
    // sinceReady() cuts at the first "focus-in", so only a focus lost after the start counts. An
    // active key grab would show here, as X sends the focused window a focus-out for it.
    EXPECT_FALSE(window.sinceReady().contains("focus-out")) << window.output().toStdString();
    EXPECT_FALSE(window.sinceReady().contains("key w")) << window.output().toStdString();

    // Pressed again quickly, as when walking a result line by line.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(xdotool("key ctrl+alt+shift+w"));
    // One press from before and three now make four; a lost press would leave the count short
    // until the time is up.
    EXPECT_TRUE(pumpUntil([&] { return pressed == 4; }, 5s)) << pressed;
}

TEST_F(FocusKeepingHotKeysTest, AWindowWithoutAccessibilityGetsTheKeyThroughAGrab) {
    GtkWindow gtk("Focus Keeper Two");
    ASSERT_TRUE(gtk.ready());
    int pressed = 0;
    auto registration =
        hotKeys->registerHotKey(kMacW, kControlOptionShift, [&pressed] { ++pressed; });
    PlainWindow plain;
    ASSERT_TRUE(plain.activate());
    // The switch follows the change of the active window with a delay, so the key is pressed only
    // once the grab is in place.
    ASSERT_TRUE(pumpUntil([&] { return hotKeys->grabbing(); }, 10s));

    ASSERT_TRUE(xdotool("key ctrl+alt+shift+w"));
    EXPECT_TRUE(pumpUntil([&] { return pressed == 1; }, 5s));

    // Back in the GTK window the grab goes again.
    ASSERT_TRUE(xdotool("search --name '^Focus Keeper Two$' windowactivate --sync"));
    EXPECT_TRUE(pumpUntil([&] { return !hotKeys->grabbing(); }, 10s));
    ASSERT_TRUE(xdotool("key ctrl+alt+shift+w"));
    EXPECT_TRUE(pumpUntil([&] { return pressed == 2; }, 5s));
}

// The name alone does not decide: GTK 2 and 3 pass their keys on, GTK 4 does not, and an unknown
// or empty toolkit counts as one that does not.
TEST(KeyPassingApplications, OnlyToolkitsThatAskTheRegistryFirstCount) {
    struct Case {
        const char* name;
        const char* version;
        bool passes;
    } cases[] = {
        {"GTK", "3.24.38", true}, {"GTK", "2.24.33", true},     {"GTK", "4.8.3", false},
        {"Qt", "6.4.2", false},   {"Chromium", "120.0", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyPassingApplications::toolkitPassesKeysOn(c.name, c.version), c.passes)
            << c.name << " " << c.version;
    }
}

}  // namespace
}  // namespace orlo::linux_backend
