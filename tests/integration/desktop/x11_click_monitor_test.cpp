/*
 * Checks that left clicks anywhere on the X11 desktop are reported to every watch while the window
 * under the pointer still receives them. The clicks come from xdotool and land in a window on an X
 * connection of its own, which counts what the server delivers to it. Each step therefore compares
 * two counts: reports from the monitor and presses in the window. Both arrive asynchronously, so
 * the test pumps events until a count is reached, then a little longer to catch a report too many.
 */
#include "linux/x11/x11_click_monitor.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "desktop_test_support.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpFor;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

// Another program's window that counts the button presses it receives.
class ClickedWindow {
  public:
    ClickedWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // The server reads the values in the order of their mask bits, so the background pixel
        // must come before the event mask.
        const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 300, 300, 400,
                          300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window_);
        // xcb buffers requests; without the flush the window might not appear until something else
        // sends them.
        xcb_flush(connection_);
    }
    ~ClickedWindow() { xcb_disconnect(connection_); }
    ClickedWindow(const ClickedWindow&) = delete;
    ClickedWindow& operator=(const ClickedWindow&) = delete;

    xcb_window_t id() const { return window_; }
    bool viewable() {
        // Asks the server and waits for its answer, since mapping a window takes effect some time
        // after the request. A missing reply counts as not viewable, and freeing null does
        // nothing.
        auto* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window_), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }
    // Reads what arrived; answers the presses counted so far.
    int presses() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks events sent by another client; masking it off leaves the event
            // type, so 0x84 counts as a button press, 4, as well.
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) ++presses_;
            std::free(event);
        }
        return presses_;
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    int presses_ = 0;
};

bool clickInto(const ClickedWindow& window, int button) {
    // The position is relative to the window, which is 400 by 300, so 50, 50 lies well inside it.
    return xdotool("mousemove --window " + std::to_string(window.id()) + " 50 50 click " +
                   std::to_string(button));
}

TEST(X11ClickMonitor, LeftClicksAreReportedAndStillReachTheWindowClicked) {
    ORLO_REQUIRE_X11();
    fakes::RecordingLogger log;
    X11ClickMonitor monitor(log);
    ClickedWindow window;
    ASSERT_TRUE(pumpUntil([&] { return window.viewable(); }));
    int clicks = 0;
    auto watch = monitor.watchLeftClicks([&] { ++clicks; });
    ASSERT_TRUE(watch) << (log.messages().empty() ? "" : log.messages().back());

    ASSERT_TRUE(clickInto(window, 1));
    EXPECT_TRUE(pumpUntil([&] { return clicks == 1; })) << clicks;
    EXPECT_TRUE(pumpUntil([&] { return window.presses() == 1; })) << "the click was taken";

    // Other buttons and the wheel are no left clicks.
    ASSERT_TRUE(clickInto(window, 3));
    ASSERT_TRUE(clickInto(window, 4));
    // One left click before, then the right button and the wheel, which X reports as button 4:
    // three presses. Once the window has them, the extra time lets a wrong report arrive before
    // the count is checked.
    EXPECT_TRUE(pumpUntil([&] { return window.presses() == 3; }));
    pumpFor(200ms);
    EXPECT_EQ(clicks, 1);

    // A second watch sees the same click; each click is reported once per watch.
    int secondClicks = 0;
    auto second = monitor.watchLeftClicks([&] { ++secondClicks; });
    ASSERT_TRUE(second);
    ASSERT_TRUE(clickInto(window, 1));
    EXPECT_TRUE(pumpUntil([&] { return clicks == 2 && secondClicks == 1; }));
    pumpFor(200ms);
    EXPECT_EQ(clicks, 2);

    // Gone: no more reports, and the window still gets its clicks.
    watch.reset();
    second.reset();
    ASSERT_TRUE(clickInto(window, 1));
    // The fifth press: one left, two others, one with both watches and this one.
    EXPECT_TRUE(pumpUntil([&] { return window.presses() == 5; }));
    pumpFor(200ms);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(secondClicks, 1);
}

}  // namespace
}  // namespace orlo::linux_backend
