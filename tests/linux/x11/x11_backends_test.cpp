/*
 * Tests the window, capture and pointer backends against a real X server with a window manager and
 * a 1920 by 1080 screen. The fixture's backends share one connection, while the test windows live
 * on a second one, so what one side sends must reach the server before the other can see it; hence
 * the round trips and the polling. The two last tests stand apart: one uses a display that cannot
 * be opened, the other starts its own Xvfb, where no window manager runs.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/scan/target_capture.hpp"
#include "linux/x11/x11_pointer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "linux/x11/x11_test_window.hpp"
#include "linux/x11/x11_window_system.hpp"

extern char** environ;

namespace orlo::linux_backend {
namespace {

using orlo::testing::eventually;
using orlo::testing::TestWindow;

// Packs the first three bytes of a pixel as 0xRRGGBB, the form of the pattern colours: FF 00 00
// becomes 0xFF0000, which is kTopLeft. The fourth byte is left out.
std::uint32_t rgb(const Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// The backends on one connection, and a second connection for the test's own windows, as
// another application would have.
struct X11Backends : ::testing::Test {
    // Declared first because the three backends below are built on it and must be gone before it
    // closes.
    X11Connection connection;
    X11WindowSystem windows{connection};
    X11ScreenCapture screen{connection};
    X11Pointer pointer{connection};
    X11Connection other;

    void SetUp() override {
        ASSERT_TRUE(connection.connected()) << connection.problem();
        ASSERT_TRUE(other.connected());
    }
    // False also when there is no front application, so it can be polled before any window is
    // active.
    bool isFront(xcb_window_t window) {
        const auto front = windows.frontmostApplication();
        return front && front->activeWindow == window;
    }
};

TEST_F(X11Backends, TheActiveWindowNamesTheFrontApplicationAndItsWindows) {
    TestWindow main(other.get(), 100, 100, 300, 200);
    main.setProperty("_NET_WM_NAME", "UTF8_STRING", "Notes \xC3\xBC \xE2\x9C\x93");
    // WM_CLASS holds two strings, each ended by a null byte: 8 + 1 + 8 + 1 = 18. Without the
    // explicit length the text would stop at the first null. The second string is the one expected
    // as the application's name.
    main.setProperty("WM_CLASS", "STRING", std::string("orlotest\0OrloTest\0", 18));
    main.setCardinal("_NET_WM_PID", static_cast<std::uint32_t>(getpid()));
    TestWindow second(other.get(), 500, 100, 200, 200);
    second.setCardinal("_NET_WM_PID", static_cast<std::uint32_t>(getpid()));
    second.setProperty("_NET_WM_NAME", "UTF8_STRING", "Second");
    TestWindow stranger(other.get(), 700, 100, 200, 200);
    // A different process id makes this window another application's, so it must be missing from
    // the list below.
    stranger.setCardinal("_NET_WM_PID", 1);
    second.map();
    stranger.map();
    main.map();
    main.activate();
    // The request is repeated on each poll, since one sent before the window manager has taken
    // charge of the window may come to nothing.
    ASSERT_TRUE(eventually([&] {
        main.activate();
        return isFront(main.id);
    }));

    const auto front = windows.frontmostApplication();
    EXPECT_EQ(front->name, "OrloTest");
    EXPECT_EQ(front->processId, getpid());
    // The active window comes first although it was mapped last; the other window of the same
    // process follows.
    EXPECT_EQ(windows.windows(*front), (std::vector<WindowId>{main.id, second.id}));
    EXPECT_EQ(attributeText(windows.title(main.id)), "Notes \xC3\xBC \xE2\x9C\x93");
    EXPECT_TRUE(windows.isTrusted());
}

TEST_F(X11Backends, TitlesAndTheirErrorTexts) {
    TestWindow untitled(other.get(), 0, 0, 50, 50);
    TestWindow legacy(other.get(), 0, 0, 50, 50);
    // E9 is é in Latin-1, the encoding of the STRING type, and must come out as the UTF-8 pair C3
    // A9.
    legacy.setProperty("WM_NAME", "STRING", "Caf\xE9");
    TestWindow empty(other.get(), 0, 0, 50, 50);
    // A title that is present but empty must give an empty text, unlike the missing title above,
    // which gives an error text.
    empty.setProperty("_NET_WM_NAME", "UTF8_STRING", "");
    TestWindow broken(other.get(), 0, 0, 50, 50);
    // FF cannot occur in UTF-8. The expected result shows it read as the Latin-1 character ÿ, with
    // the rest of the title kept.
    broken.setProperty("_NET_WM_NAME", "UTF8_STRING", "Bad \xFF byte");
    TestWindow gone(other.get(), 0, 0, 50, 50);
    // The id is copied because destroy() sets the window's own to 0.
    const xcb_window_t goneId = gone.id;
    gone.destroy();
    // Requests on two connections have no order between them. The round trip makes sure the
    // properties and the destruction are in effect before the backend asks on its own connection.
    orlo::testing::roundTrip(other.get());

    EXPECT_EQ(attributeText(windows.title(untitled.id)), "Error no value");
    EXPECT_EQ(attributeText(windows.title(legacy.id)), "Caf\xC3\xA9");
    EXPECT_EQ(attributeText(windows.title(empty.id)), "");
    EXPECT_EQ(attributeText(windows.title(broken.id)), "Bad \xC3\xBF byte");
    // Texts are compared letter for letter, so this one and the backend's must change together.
    EXPECT_EQ(attributeText(windows.title(goneId)), "Error invalud ui element");
    EXPECT_FALSE(windows.frame(goneId));
}

TEST_F(X11Backends, TheFrameHoldsTheWindowAndItsDecorations) {
    TestWindow window(other.get(), 200, 150, 320, 240);
    window.setProperty("_NET_WM_NAME", "UTF8_STRING", "Framed");
    window.map();
    ASSERT_TRUE(eventually([&] {
        window.activate();
        return isFront(window.id);
    }));
    // The window manager has decorated it once it says how wide the decorations are.
    std::optional<Rect> frame;
    // More than the 240 requested means that a title bar is now counted. The frame is kept outside
    // the lambda so that the last one read can be used below.
    ASSERT_TRUE(eventually([&] {
        frame = windows.frame(window.id);
        return frame && frame->height > 240;
    }));
    EXPECT_GE(frame->width, 320);

    // The captured frame shows the window's own pixels inside the decorations.
    const XcbProperty extents = other.property(
        other.requestProperty(window.id, window.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4));
    ASSERT_TRUE(extents.present());
    const auto* sides =
        static_cast<const std::uint32_t*>(xcb_get_property_value(extents.reply.get()));
    // The property lists left, right, top, bottom, so the top is at index 2 and not 1.
    const int left = static_cast<int>(sides[0]), top = static_cast<int>(sides[2]);
    EXPECT_EQ(frame->width, 320 + sides[0] + sides[1]);
    EXPECT_EQ(frame->height, 240 + sides[2] + sides[3]);
    ScreenShot shot;
    ASSERT_TRUE(eventually([&] {
        frame = windows.frame(window.id);  // read again: the manager may still place it
        if (!frame) return false;
        shot = screen.capture(*frame);
        // The points lie 2 pixels inside two opposite corners: in a content of 320 by 240 the last
        // column is 319 and the last row 239, so 317 and 237. Shifted decorations or a window not
        // yet painted would fail one of them and lead to another try.
        return shot.image && rgb(*shot.image, left + 2, top + 2) == orlo::testing::kTopLeft &&
               rgb(*shot.image, left + 317, top + 237) == orlo::testing::kBottomRight;
    }));
    // Equal areas also show that nothing was clipped, so the frame lies wholly on the screen.
    EXPECT_EQ(shot.area, *frame);
}

TEST_F(X11Backends, CapturesGivePixelsInPlaceThroughBothPaths) {
    // Override-redirect keeps the window manager from moving or decorating the window, so it
    // stands at exactly 400, 300.
    TestWindow window(other.get(), 400, 300, 200, 100, /*overrideRedirect=*/true);
    window.map();
    // The shared memory path must come first, as nothing here switches it on again once it is
    // disabled.
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "MIT-SHM" : "GetImage");
        if (!shared) screen.disableSharedMemory();
        EXPECT_EQ(screen.usesSharedMemory(), shared);
        ScreenShot shot;
        ASSERT_TRUE(eventually([&] {
            // The window manager does not look after this window's place in the stack, and a
            // capture shows whatever is on top, so it is raised before each try.
            window.raise();
            shot = screen.capture({400, 300, 200, 100});
            return shot.image && rgb(*shot.image, 0, 0) == orlo::testing::kTopLeft;
        })) << std::hex
            << (shot.image ? rgb(*shot.image, 0, 0) : 0u);
        const Image& image = *shot.image;
        EXPECT_EQ(image.width, 200);
        EXPECT_EQ(image.height, 100);
        // The quarters are 100 by 50 pixels. Column 99 is the last of the left half and column 100
        // the first of the right, so a shift by a single pixel shows.
        EXPECT_EQ(rgb(image, 99, 49), orlo::testing::kTopLeft);
        EXPECT_EQ(rgb(image, 100, 0), orlo::testing::kTopRight);
        EXPECT_EQ(rgb(image, 0, 50), orlo::testing::kBottomLeft);
        EXPECT_EQ(rgb(image, 199, 99), orlo::testing::kBottomRight);
        // The fourth byte must say opaque whichever path delivered the pixels.
        EXPECT_EQ(image.pixel(10, 10)[3], 0xFF);
        EXPECT_EQ(shot.area, (Rect{400, 300, 200, 100}));
    }
}

TEST_F(X11Backends, CapturesAreClippedToTheScreen) {
    const auto full = screen.capture({0, 0, 1920, 1080});
    ASSERT_TRUE(full.image);
    EXPECT_EQ(full.image->width, 1920);
    EXPECT_EQ(full.image->height, 1080);

    const auto corner = screen.capture({-50, -20, 200, 100});
    ASSERT_TRUE(corner.image);
    // The request spans -50 to 150 and -20 to 80; the part on the screen starts at 0, 0 and
    // measures 150 by 80.
    EXPECT_EQ(corner.area, (Rect{0, 0, 150, 80}));
    EXPECT_EQ(corner.image->width, 150);

    const auto edge = screen.capture({1900.5, 1000, 100, 200});
    ASSERT_TRUE(edge.image);
    // 1900.5 is taken down to 1900. The right edge is cut at 1920 and the bottom at 1080, which
    // leaves 20 by 80.
    EXPECT_EQ(edge.area, (Rect{1900, 1000, 20, 80}));

    // Beyond the right edge, wholly left of the screen (-300 + 100 = -200), of no width, of
    // negative width, and two widths that are no finite number.
    const Rect nothing[] = {{2000, 0, 100, 100}, {-300, 0, 100, 100}, {10, 10, 0, 50},
                            {10, 10, -100, 50},  {10, 10, NAN, 50},   {10, 10, INFINITY, 50}};
    for (const Rect& area : nothing) {
        const auto shot = screen.capture(area);
        EXPECT_FALSE(shot.image);
        // An area with nothing in it is no fault of the display, so no error may be reported for
        // it.
        EXPECT_FALSE(shot.displayError);
    }
}

TEST_F(X11Backends, ThePointerLandsWhereItIsSent) {
    const Point targets[] = {{123, 456}, {1919.6, 0}, {-40, 5000}};
    // 1919.6 is cut to 1919 and not rounded up past the last column; -40 and 5000 are brought to
    // the nearest edge, 0 and 1079.
    const std::pair<int, int> expected[] = {{123, 456}, {1919, 0}, {0, 1079}};
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        pointer.warp(targets[i]);
        orlo::testing::roundTrip(connection.get());  // the warp has been carried out
        // The position is asked on the other connection, so the answer is the server's and not
        // something the pointer backend remembers.
        XcbReply<xcb_query_pointer_reply_t> where(xcb_query_pointer_reply(
            other.get(), xcb_query_pointer(other.get(), other.root()), nullptr));
        ASSERT_TRUE(where);
        EXPECT_EQ(where->root_x, expected[i].first);
        EXPECT_EQ(where->root_y, expected[i].second);
    }
}

TEST(X11WithoutServer, NothingIsFoundAndCapturesNameTheProblem) {
    X11Connection connection(":9876");
    EXPECT_FALSE(connection.connected());
    X11WindowSystem windows(connection);
    X11ScreenCapture screen(connection);
    X11Pointer pointer(connection);
    EXPECT_FALSE(windows.frontmostApplication());
    EXPECT_EQ(attributeText(windows.title(42)), "Error cannot complete");
    EXPECT_FALSE(windows.frame(42));
    const auto shot = screen.capture({0, 0, 10, 10});
    EXPECT_FALSE(shot.image);
    EXPECT_EQ(shot.displayError, "cannot open the X display");
    // Nothing to compare: the call must simply return without a display.
    pointer.warp({1, 1});
}

// Without a window manager there is no active window property: the input focus decides.
TEST(X11WithoutWindowManager, TheInputFocusNamesTheFrontWindow) {
    int number = 150;
    // A display number counts as taken if either its socket or its lock file exists. With X150 in
    // use the search goes on to 151.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const char* argv[] = {"Xvfb",       display.c_str(), "-screen", "0",
                          "800x600x24", "-nolisten",     "tcp",     nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t server = 0;
    ASSERT_EQ(posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // A failed assertion returns from the test at once, so the server is stopped in a destructor.
    // It is declared before the connections, which therefore close first, and waitpid leaves no
    // zombie behind.
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop{server};

    std::unique_ptr<X11Connection> connection;
    ASSERT_TRUE(eventually([&] {
        // Xvfb needs a moment before it accepts clients. A connection that failed stays failed, so
        // each try makes a new one.
        connection = std::make_unique<X11Connection>(display.c_str());
        return connection->connected();
    }));
    X11WindowSystem windows(*connection);
    EXPECT_FALSE(windows.frontmostApplication());  // the focus is on the root window

    X11Connection other(display.c_str());
    TestWindow window(other.get(), 30, 40, 100, 80);
    window.setProperty("WM_NAME", "STRING", "Plain");
    window.setProperty("WM_CLASS", "STRING", std::string("plain\0Plain\0", 12));
    window.map();
    ASSERT_TRUE(eventually([&] {
        // X refuses the focus to a window that is not viewable, so the window is mapped before
        // this.
        xcb_set_input_focus(other.get(), XCB_INPUT_FOCUS_PARENT, window.id, XCB_CURRENT_TIME);
        xcb_flush(other.get());
        const auto front = windows.frontmostApplication();
        return front && front->activeWindow == window.id;
    }));
    const auto front = windows.frontmostApplication();
    EXPECT_EQ(front->name, "Plain");
    // The window carries no process id here, and the list must still hold the window itself.
    EXPECT_EQ(windows.windows(*front), std::vector<WindowId>{window.id});
    EXPECT_EQ(attributeText(windows.title(window.id)), "Plain");
    // Nobody decorates or moves the window here, so its frame is exactly what was asked for.
    EXPECT_EQ(windows.frame(window.id), (Rect{30, 40, 100, 80}));
}

}  // namespace
}  // namespace orlo::linux_backend
