/*
 * Runs a scan against real X11 windows, screen capture, pointer, text recognizer and rectangle
 * detector, and checks what comes out at the far end. A test shows a window, calls the fixture's
 * scan(), then steps through the result with the navigation commands. Speech, log, key
 * registration, tones and AI requests go to fakes that record them, and the shared navigation
 * state links the scan to the commands. The expected places come from the window process itself,
 * so each test needs its window active before it scans.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/scan/navigation_commands.hpp"
#include "core/scan/window_scan.hpp"
#include "core/support/serial_queue.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_image_describer.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_navigation_keys.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_tone_player.hpp"
#include "fakes/scripted_dialogs.hpp"
#include "linux/process/spawn_script_runner.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "linux/sound/canberra_system_sounds.hpp"
#include "linux/x11/x11_pointer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "scan_test_support.hpp"

namespace orlo {
namespace {

namespace fs = std::filesystem;
using testing::TestWindowProcess;
using Strings = std::vector<std::string>;

// The real system sounds, with a record of what was asked for.
class RecordedSounds final : public SystemSounds {
  public:
    // The request is noted before the real backend plays it, so the record keeps the order of
    // requests whatever the sound system makes of them.
    void play(SystemSound sound) override {
        played.push_back(sound);
        sounds_.play(sound);
    }
    std::vector<SystemSound> played;

  private:
    linux_backend::CanberraSystemSounds sounds_;
};

// The edges count as inside on all four sides, so a pointer resting exactly on maxX or maxY still
// passes.
bool contains(const Rect& box, Point point) {
    return point.x >= box.x && point.x <= box.maxX() && point.y >= box.y && point.y <= box.maxY();
}

// The scan from capture to speech with the real desktop backends and recognizer; what is
// spoken, logged, beeped and asked of the keys and the AI is recorded.
struct ScanEndToEnd : ::testing::Test {
    // The members are built in the order they are declared, and the backends below are made from
    // this connection, so it has to stay first.
    linux_backend::X11Connection x;
    linux_backend::X11WindowSystem windows{x};
    linux_backend::X11ScreenCapture screen{x};
    linux_backend::X11Pointer pointer{x};
    RecordedSounds sounds;
    // The process id keeps test programs that run at the same time out of each other's directory.
    // The script runner gets the path before SetUp creates it.
    fs::path resources =
        fs::temp_directory_path() / ("orlo-scan-resources-" + std::to_string(getpid()));
    linux_backend::SpawnScriptRunner scripts{resources};
    linux_backend::TesseractRecognizer texts;
    linux_backend::OpenCvRectangleDetector rectangles;

    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    Settings settings{preferences, logger};
    NavigationState navigation;
    fakes::RecordingSpeech speech;
    fakes::RecordingNavigationKeys keys;
    fakes::ScriptedDialogs dialogs;
    fakes::RecordingTonePlayer tones;
    fakes::RecordingImageDescriber describer;

    // From here on the members are wired by position in the braces and take the ones declared
    // above, so moving a member means checking what is built from it.
    TargetCapture capture{
        {navigation, settings, logger, speech, keys, dialogs, windows, screen, sounds, scripts}};
    fakes::QueueMainThread mainThread;
    CommandGate gate;
    SerialQueue reading;  // the real app's arrangement: the picture is read off the main thread
    BackgroundRecognizer recognizer{texts, rectangles, reading, mainThread, logger};
    WindowScan scanner{{capture, navigation, settings, logger, speech, keys, recognizer, gate}};
    NavigationCommands commands{
        {navigation, settings, logger, speech, tones, pointer, describer, keys}};

    // A failed connection ends SetUp before the directory exists and skips the test body. TearDown
    // still runs, and remove_all accepts a missing directory.
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << x.problem();
        fs::create_directories(resources);
        settings.detectObject = true;
        settings.positionalAudio = true;
    }
    void TearDown() override { fs::remove_all(resources); }

    // A whole scan: the capture, then the result once the reading thread has read it.
    void scan() {
        scanner.scan();
        // The picture is read on the queue, and its result is then handed to the main thread.
        // Draining before the queue is idle could miss that result.
        reading.waitUntilIdle();
        mainThread.drain();
    }
    std::string lastSpoken() const {
        const auto spoken = speech.spoken();
        return spoken.empty() ? "" : spoken.back();
    }
    // Asks the X server itself rather than the pointer backend that did the moving. Without a
    // reply it gives (-1, -1), a point outside any window part at positive coordinates, so the
    // check fails.
    Point pointerPosition() {
        linux_backend::XcbReply<xcb_query_pointer_reply_t> where(
            xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
        return where ? Point{double(where->root_x), double(where->root_y)} : Point{-1, -1};
    }
};

TEST_F(ScanEndToEnd, ScansTheActiveWindowAndWalksThroughIt) {
    TestWindowProcess window(x, "Orlo Scan Test");
    ASSERT_TRUE(window.active()) << window.problem();

    scan();
    EXPECT_EQ(sounds.played, std::vector<SystemSound>{SystemSound::pop});
    ASSERT_EQ(speech.spoken(), Strings{"Finished scanning OrloScanWindow, Orlo Scan Test"})
        << "log: " << ::testing::PrintToString(logger.messages());
    EXPECT_TRUE(logger.contains("Window information: OrloScanWindow - Orlo Scan Test"));
    EXPECT_TRUE(logger.contains("Original: 800, 360"));
    // The order matters here: the navigation keys are released for the scan and taken again once
    // there is a result.
    EXPECT_EQ(keys.calls, (Strings{"unregister", "register"}));
    EXPECT_TRUE(navigation.navigationActive);

    commands.nextItem();
    EXPECT_EQ(lastSpoken(), "Orlo reads this window");
    EXPECT_TRUE(contains(window.part("first"), pointerPosition()));
    ASSERT_EQ(tones.tones.size(), 1u);
    EXPECT_LT(tones.tones[0].pan, 0);  // left of the middle, high up
    EXPECT_GT(tones.tones[0].frequency, 900);

    commands.nextLine();
    // Moving by line gives the text a leading space, which moving by item does not, and the
    // comparison is exact.
    EXPECT_EQ(lastSpoken(), " Second line here");
    const Rect second = window.part("second");
    EXPECT_TRUE(contains(second, pointerPosition()));

    commands.nextCharacter();
    EXPECT_EQ(lastSpoken(), "S");
    const Point onS = pointerPosition();
    // The S is the first letter of a 36 pixel font, so its middle lies in the first 40 pixels of
    // the label: window x from 40 to 80.
    EXPECT_TRUE(contains({second.x, second.y, 40, second.height}, onS))
        << onS.x << ", " << onS.y << " not on the S of " << second.x << ", " << second.y;

    commands.reportLocation();
    int reportedX = -1, reportedY = -1;
    ASSERT_EQ(std::sscanf(lastSpoken().c_str(), "%d, %d", &reportedX, &reportedY), 2)
        << lastSpoken();
    // The report is relative to the window, so the frame's corner is taken off again: with the
    // frame at x 120, a label at screen x 160 is at 40.
    const Rect inWindow{second.x - window.frame().x, second.y - window.frame().y, second.width,
                        second.height};
    EXPECT_NEAR(reportedX, inWindow.midX(), 20);
    EXPECT_NEAR(reportedY, inWindow.midY(), 12);

    // The icon-only button is the last line's only item, an "OBJECT" the AI may describe.
    commands.nextLine();
    EXPECT_EQ(lastSpoken(), " OBJECT");
    EXPECT_TRUE(contains(window.part("button"), pointerPosition()));
    commands.identifyObject();
    ASSERT_EQ(describer.asked.size(), 1u);
    // The button is 80 by 80 pixels; the slack of 12 allows for where the detector sees its
    // border.
    EXPECT_NEAR(describer.asked[0]->width, 80, 12);
    EXPECT_NEAR(describer.asked[0]->height, 80, 12);
}

TEST_F(ScanEndToEnd, ABlankWindowHasNothingToNavigate) {
    TestWindowProcess window(x, "Orlo Blank Test", /*blank=*/true);
    ASSERT_TRUE(window.active()) << window.problem();
    scan();
    EXPECT_EQ(speech.spoken(), Strings{"Nothing found"});
    // With nothing found the keys are released but not taken again, unlike after a scan with a
    // result.
    EXPECT_EQ(keys.calls, Strings{"unregister"});
    EXPECT_FALSE(navigation.navigationActive);
    EXPECT_TRUE(navigation.lines.empty());
}

TEST_F(ScanEndToEnd, TheCursorScanReadsTheAreaTheCursorScriptNames) {
    TestWindowProcess window(x, "Orlo Cursor Scan Test");
    ASSERT_TRUE(window.active()) << window.problem();
    const Rect first = window.part("first");
    // A stand-in for the screen reader's answer: the first line of text, with a margin.
    std::ofstream(resources / "VOCursor")
        << "#!/bin/sh\necho " << int(first.x) - 40 << "," << int(first.y) - 40 << ","
        << int(first.maxX()) + 40 << "," << int(first.maxY()) + 40 << "\n";
    // The script needs its execute bit to be started. The temporary stream above closed the file
    // at the end of its statement, which matters because Linux refuses to execute a file still
    // open for writing.
    fs::permissions(resources / "VOCursor", fs::perms::owner_all);

    navigation.scanTarget = ScanTarget::voiceOverCursor;
    scan();
    ASSERT_EQ(speech.spoken(), Strings{"Finished scanning VOCursor, "});
    EXPECT_TRUE(logger.contains("file://" + (resources / "VOCursor").string()));
    // The margin of 40 counts on both sides: a label of 400 by 42 gives an area of 480 by 122.
    EXPECT_EQ(navigation.windowSize, (Size{first.width + 80, first.height + 80}));
    commands.nextItem();
    EXPECT_EQ(lastSpoken(), "Orlo reads this window");
    EXPECT_TRUE(contains(first, pointerPosition()));
}

}  // namespace
}  // namespace orlo
