// The stop key: the tap logic on its own, then the listener on the session's X server with
// keys and clicks sent by xdotool.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/x11_stop_key/lone_control_tap.hpp"
#include "linux/x11_stop_key/x11_stop_speech_key.hpp"

extern char** environ;

namespace orlo::linux_backend {
namespace {

// Keycodes as X numbers them on a usual PC keyboard. The table tests hand them straight to the tap
// logic, so there they depend on no server's key map.
constexpr unsigned kControlL = 37, kControlR = 105, kA = 38, kShift = 50;

// One input event. A click has no key, so its key stays 0, which matches neither Control key.
struct Step {
    enum { press, release, click } what;
    unsigned key = 0;
};

// Plays the steps into a fresh LoneControlTap, so no case inherits held keys from another. A
// release that completes a tap adds 1 to the count.
int taps(const std::vector<Step>& steps) {
    LoneControlTap tap;
    int count = 0;
    for (const Step& step : steps) {
        // The tap logic is told whether a key is Control and need not know the keycodes; here
        // either Control key qualifies.
        const bool control = step.key == kControlL || step.key == kControlR;
        if (step.what == Step::press) tap.keyPressed(step.key, control);
        if (step.what == Step::release) count += tap.keyReleased(step.key, control);
        if (step.what == Step::click) tap.buttonPressed();
    }
    return count;
}

TEST(LoneControlTap, OnlyControlPressedAndReleasedAloneIsATap) {
    using S = Step;
    const struct {
        const char* name;
        std::vector<Step> steps;
        int taps;
    } cases[] = {
        {"tap", {{S::press, kControlL}, {S::release, kControlL}}, 1},
        {"right control", {{S::press, kControlR}, {S::release, kControlR}}, 1},
        {"held, repeating",
         {{S::press, kControlL}, {S::press, kControlL}, {S::release, kControlL}},
         1},
        {"two taps",
         {{S::press, kControlL},
          {S::release, kControlL},
          {S::press, kControlL},
          {S::release, kControlL}},
         2},
        {"control-a",
         {{S::press, kControlL}, {S::press, kA}, {S::release, kA}, {S::release, kControlL}},
         0},
        {"a held, then control",
         {{S::press, kA}, {S::press, kControlL}, {S::release, kControlL}, {S::release, kA}},
         0},
        {"shift-control",
         {{S::press, kShift}, {S::press, kControlL}, {S::release, kControlL}, {S::release, kShift}},
         0},
        {"control-click", {{S::press, kControlL}, {S::click}, {S::release, kControlL}}, 0},
        {"a released before",
         {{S::press, kA}, {S::release, kA}, {S::press, kControlL}, {S::release, kControlL}},
         1},
    };
    // The order of events decides. With A still down when Control is pressed the count is 0, even
    // though Control is released first; with A released before Control goes down it is 1. A
    // repeated press while Control is held still makes one tap.
    for (const auto& c : cases) EXPECT_EQ(taps(c.steps), c.taps) << c.name;
}

// Runs xdotool to its end and returns its exit code, or -1 if it could not be started or was ended
// by a signal. Waiting for it means the keys have been sent when the call returns.
int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    // The pointers lead into the strings of the argument list, which must not change from here
    // until the program has been started.
    for (auto& argument : arguments) argv.push_back(argument.data());
    // The argument list must end with a null pointer, since no count is passed along.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the main thread's queue for a while, as Qt would, and says how often the handler ran.
int tapsHandedOver(fakes::QueueMainThread& main, const int& calls) {
    // The full 300 milliseconds or so are waited out even if a tap arrives early, so a surplus tap
    // is caught too.
    for (int i = 0; i < 30; ++i) {
        main.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Picks up what was queued during the last sleep.
    main.drain();
    return calls;
}

// The listener on the session's X server, its watch counting the taps it hands over.
class X11StopSpeechKeyTest : public ::testing::Test {
  protected:
    // The listener and the watch are members and so already built when this runs; skipping here
    // keeps the tests from failing on a machine without a display.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "run inside headless-session.sh";
        ASSERT_TRUE(key.listening()) << (logger.messages().empty() ? "" : logger.messages()[0]);
    }
    int tapsSeen() { return tapsHandedOver(main, calls); }

    fakes::RecordingLogger logger;
    fakes::QueueMainThread main;
    // Order matters: the logger and the queue come before the listener that uses them, and the
    // counter before the watch whose handler raises it. The watch is destroyed before the listener
    // it came from.
    X11StopSpeechKey key{logger, main};
    int calls = 0;
    std::unique_ptr<StopSpeechWatch> watch = key.watch([this] { ++calls; });
};

TEST_F(X11StopSpeechKeyTest, ALoneControlReachesTheHandlerAndControlAsAModifierDoesNot) {
    ASSERT_EQ(xdotool({"key", "ctrl"}), 0);
    // The counter is not reset between steps, so each expectation names the total so far: 1 here,
    // still 1 after the two uses as a modifier, 2 after the right Control key.
    EXPECT_EQ(tapsSeen(), 1);
    ASSERT_EQ(xdotool({"key", "ctrl+a"}), 0);
    ASSERT_EQ(xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}), 0);
    EXPECT_EQ(tapsSeen(), 1) << "control used as a modifier is no tap";
    ASSERT_EQ(xdotool({"key", "Control_R"}), 0);
    EXPECT_EQ(tapsSeen(), 2);

    // Dropping the watch is what ends the handler's calls; the listener itself lives on.
    watch.reset();
    ASSERT_EQ(xdotool({"key", "ctrl"}), 0);
    EXPECT_EQ(tapsSeen(), 2) << "nothing reaches a handler whose watch is gone";
    EXPECT_TRUE(logger.messages().empty());
}

// A screen reader or another program's hot key holds the keyboard while the user taps Control:
// the tap must still be seen.
TEST_F(X11StopSpeechKeyTest, ATapIsSeenWhileAnotherClientHoldsTheKeyboard) {
    // A second connection is a separate client to the X server, so its grab acts like that of
    // another program.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The asynchronous modes keep input flowing during the grab instead of freezing it. The 0 for
    // owner events sends keys to the grabbing window, which hides them from ordinary key event
    // delivery.
    xcb_grab_keyboard_reply_t* grab =
        xcb_grab_keyboard_reply(other,
                                xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    ASSERT_NE(grab, nullptr);
    // Without this check a refused grab would let the test pass without testing anything.
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);

    ASSERT_EQ(xdotool({"key", "ctrl"}), 0);
    EXPECT_EQ(tapsSeen(), 1);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_disconnect(other);
}

}  // namespace
}  // namespace orlo::linux_backend
