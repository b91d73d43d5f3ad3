/*
 * Runs whole window scans on fakes, from choosing what to capture to moving through the text
 * found. TargetCapture picks a rectangle from the front window, a chosen window or the cursor
 * script and takes its picture; BackgroundRecognizer reads the picture on a task runner and
 * returns the result through the main-thread queue. WindowScan then fills the shared
 * NavigationState, speaks the outcome and registers the navigation keys, and NavigationCommands
 * works on that same state. A scan's result therefore shows only after the runner has worked and
 * the main-thread queue has been drained. The last tests check the script answer parser and the
 * attribute texts alone.
 */
#include "core/scan/window_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/scan/navigation_commands.hpp"
#include "core/scan/voiceover_cursor.hpp"
#include "fakes/fake_screen_capture.hpp"
#include "fakes/fake_script_runner.hpp"
#include "fakes/fake_text_recognizer.hpp"
#include "fakes/fake_window_system.hpp"
#include "fakes/inline_task_runner.hpp"
#include "fakes/manual_task_runner.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_image_describer.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_navigation_keys.hpp"
#include "fakes/recording_pointer.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_system_sounds.hpp"
#include "fakes/recording_tone_player.hpp"
#include "fakes/scripted_dialogs.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;

// A whole scan built around fakes: a 1920x1080 screen with one front window of "Gedit".
struct ScanWorld {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    // Built from the two members above, so it has to follow them. The same holds further down,
    // where the real objects come after the fakes they use.
    Settings settings{preferences, logger};
    NavigationState navigation;
    fakes::RecordingSpeech speech;
    fakes::RecordingNavigationKeys keys;
    fakes::ScriptedDialogs dialogs;
    fakes::FakeWindowSystem windows;
    fakes::FakeScreenCapture screen;
    fakes::RecordingSystemSounds sounds;
    fakes::FakeScriptRunner scripts;
    fakes::FakeTextRecognizer texts;
    fakes::FakeRectangleDetector rectangles;
    fakes::RecordingTonePlayer tones;
    fakes::RecordingPointer pointer;
    fakes::RecordingImageDescriber describer;
    // Holds finished readings until a test drains it, which lets a test look at the state between
    // a scan's start and its result.
    fakes::QueueMainThread mainThread;
    fakes::InlineTaskRunner runner;
    // Shared by every scanner in a test, and tells others whether a scan is under way.
    CommandGate gate;

    TargetCapture capture{
        {navigation, settings, logger, speech, keys, dialogs, windows, screen, sounds, scripts}};
    BackgroundRecognizer recognizer{texts, rectangles, runner, mainThread, logger};
    WindowScan scanner{{capture, navigation, settings, logger, speech, keys, recognizer, gate}};
    // Has no link to the scanner: all it learns about a scan comes through `navigation`.
    NavigationCommands commands{
        {navigation, settings, logger, speech, tones, pointer, describer, keys}};

    ScanWorld() {
        windows.showWindow("Gedit", 11, "Notes", {100, 50, 800, 600});
        // Boxes are fractions of the picture, with the vertical value growing upwards: the two
        // texts at 0.8 share the first line, and "Bottom" at 0.1 forms the second.
        texts.add("Hello", {0.1, 0.8, 0.2, 0.1});
        texts.add("world", {0.4, 0.8, 0.2, 0.1});
        texts.add("Bottom", {0.1, 0.1, 0.3, 0.1});
    }

    bool logged(const std::string& message) const { return logger.contains(message); }
    // A whole scan: the capture, then the result once the reading has come back.
    void scan() {
        // The drain is needed because the reading returns through the main-thread queue; without
        // it the outcome would be neither stored nor spoken.
        scanner.scan();
        mainThread.drain();
    }
};

// ScanWorld is kept apart from the fixture so that a test can also build fresh worlds of its own,
// one for each case.
struct WindowScanTest : ::testing::Test, ScanWorld {};

TEST_F(WindowScanTest, ScanOfAWindowWithTextStartsNavigation) {
    scan();

    EXPECT_EQ(sounds.played, std::vector<SystemSound>{SystemSound::pop});
    EXPECT_EQ(screen.requested, (std::vector<Rect>{{100, 50, 800, 600}}));
    EXPECT_EQ(speech.spoken(), Strings{"Finished scanning Gedit, Notes"});
    // The keys are released when the scan begins and taken again only once there is text to move
    // through. A failing scan ends after the first of these two steps.
    EXPECT_EQ(keys.calls, (Strings{"unregister", "register"}));
    EXPECT_TRUE(navigation.navigationActive);
    ASSERT_EQ(navigation.lines.size(), 2u);
    EXPECT_EQ(navigation.lines[0].size(), 2u);
    EXPECT_EQ(navigation.appName, "Gedit");
    EXPECT_EQ(navigation.windowName, "Notes");
    EXPECT_EQ(navigation.windowOrigin, (Point{100, 50}));
    EXPECT_EQ(navigation.windowSize, (Size{800, 600}));
    ASSERT_TRUE(navigation.capturedImage);
    EXPECT_EQ(navigation.capturedImage->width, 800);
    EXPECT_TRUE(logged("Window information: Gedit - Notes"));
    EXPECT_TRUE(logged("(100.0, 50.0, 800.0, 600.0)"));
    EXPECT_TRUE(logged("Original: 800, 600"));

    commands.nextItem();
    EXPECT_EQ(speech.spoken().back(), "Hello");
}

TEST_F(WindowScanTest, PositionResetDecidesWhereTheCursorContinues) {
    scan();
    // The second line is the last one, so the cursor now stands at index 1, a place the next,
    // shorter result will not have.
    commands.nextLine();
    commands.nextLine();
    commands.nextItem();  // the second line holds one item: stays on "Bottom"
    ASSERT_EQ(navigation.lineIndex, 1);

    settings.positionReset = false;
    // The new result has a single line, so index 0 is its only valid line.
    texts.result->clear();
    texts.add("Only", {0.1, 0.5, 0.2, 0.1});
    scan();
    // A scan without reset does not correct the index, so the navigation commands must cope with
    // one beyond the end. The next move brings it back from 1 to 0.
    EXPECT_EQ(navigation.lineIndex, 1);  // kept, past the end of the new result
    commands.nextItem();
    EXPECT_EQ(speech.spoken().back(), "Only");
    EXPECT_EQ(navigation.lineIndex, 0);

    settings.positionReset = true;
    // With the reset on, all three indices return to -1, the place before the first entry, from
    // which the next move reaches the first item.
    scan();
    EXPECT_EQ(navigation.lineIndex, -1);
    EXPECT_EQ(navigation.itemIndex, -1);
    EXPECT_EQ(navigation.characterIndex, -1);
}

TEST_F(WindowScanTest, FailuresAreSpokenWithTheNamesKnownSoFar) {
    struct Case {
        const char* what;
        std::function<void(ScanWorld&)> arrange;
        const char* spoken;
        // Null means that the case expects no particular log line, and the check is skipped.
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"no front application", [](ScanWorld& t) { t.windows.application.reset(); },
         "Faild to access Unknown App, Unknown Window", nullptr},
        {"an application without a name", [](ScanWorld& t) { t.windows.application->name.clear(); },
         "Faild to access Unknown App, Unknown Window", nullptr},
        {"no windows", [](ScanWorld& t) { t.windows.windowList.clear(); },
         "Faild to access Gedit, Unknown Window", nullptr},
        {"no frame", [](ScanWorld& t) { t.windows.frames.clear(); }, "Faild to access Gedit, Notes",
         "Failed to get position or size"},
        {"an empty frame",
         [](ScanWorld& t) {
             // A frame without any area counts as a window that cannot be accessed, so the message
             // differs from that of a failed picture.
             t.windows.frames[11] = {100, 50, 0, 0};
         },
         "Faild to access Gedit, Notes", nullptr},
        {"no picture", [](ScanWorld& t) { t.screen.failing = true; },
         "Faild to take a screenshot of Gedit, Notes", nullptr},
        {"a window off the screen",
         [](ScanWorld& t) {
             // The left edge at 3000 lies beyond the 1920 wide screen, so nothing visible remains.
             // The frame itself is readable, and the failure is reported as one of the screenshot.
             t.windows.frames[11] = {3000, 50, 800, 600};
         },
         "Faild to take a screenshot of Gedit, Notes", nullptr},
        {"no display", [](ScanWorld& t) { t.screen.displayError = "no X server"; },
         "Faild to take a screenshot of Gedit, Notes", "Error: no X server"},
        {"nothing recognised", [](ScanWorld& t) { t.texts.result->clear(); }, "Nothing found",
         nullptr},
        {"a failed recognition", [](ScanWorld& t) { t.texts.result = std::nullopt; },
         "Nothing found", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a world of its own, because the arrangements damage the fakes for good.
        ScanWorld t;
        t.scan();  // an earlier result that the failing scan must clear
        c.arrange(t);
        t.scan();
        EXPECT_EQ(t.speech.spoken().back(), c.spoken);
        if (c.logLine) {
            EXPECT_TRUE(t.logged(c.logLine));
        }
        EXPECT_TRUE(t.navigation.lines.empty());
        EXPECT_FALSE(t.navigation.navigationActive);
        EXPECT_EQ(t.keys.calls.back(), "unregister");
        // One sound for each of the two scans: the failing one plays it as well.
        EXPECT_EQ(t.sounds.played.size(), 2u);
        t.commands.nextItem();  // the keys are gone, and the moves have nothing to act on
        EXPECT_EQ(t.speech.spoken().back(), c.spoken);
    }
}

TEST_F(WindowScanTest, WithoutAccessOnlyTheLogLineAppears) {
    scan();
    const auto before = navigation.lines.size();
    // Access is checked before anything else happens. The second scan therefore leaves the sound,
    // the keys and the earlier result untouched, and every count below still comes from the first
    // scan alone.
    windows.trusted = false;
    scan();
    EXPECT_TRUE(logged("Accessibility not enabled."));
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(speech.spoken().size(), 1u);
    EXPECT_EQ(navigation.lines.size(), before);
    EXPECT_TRUE(navigation.navigationActive);
    EXPECT_TRUE(navigation.capturedImage);
    EXPECT_EQ(keys.calls, (Strings{"unregister", "register"}));
    EXPECT_EQ(texts.calls, 1);
}

TEST_F(WindowScanTest, TargetWindowAsksWhichWindowToScan) {
    settings.targetWindow = true;
    windows.windowList = {11, 12, 13};
    // An empty title and a missing one are different cases. The button for the first reads
    // "Untitled", the second shows the error text, and both get the window number appended, as in
    // "Untitled12".
    windows.titles[12] = AttributeValue{""};
    windows.titles.erase(13);  // no title value at all
    windows.frames[12] = {10, 20, 300, 200};
    windows.frames[13] = {40, 40, 300, 200};
    // Button answers count up from 1000, so 1001 is the second button and selects window 12, whose
    // frame is the one photographed below.
    dialogs.answers.push_back({1001, ""});

    scan();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const AlertSpec& alert = dialogs.shown[0];
    EXPECT_EQ(alert.style, AlertStyle::informational);
    EXPECT_EQ(alert.message, "Target Window");
    EXPECT_EQ(alert.informativeText, "Choose an window to scan.");
    EXPECT_EQ(alert.buttons, (Strings{"Notes11", "Untitled12", "Error no value13"}));
    EXPECT_EQ(dialogs.focusReturns, 1);
    EXPECT_EQ(screen.requested, (std::vector<Rect>{{10, 20, 300, 200}}));
    // The placeholder "Untitled" is used on the button only. The stored name stays empty, which is
    // why the spoken sentence ends after the comma.
    EXPECT_EQ(navigation.windowName, "");
    EXPECT_EQ(speech.spoken(), Strings{"Finished scanning Gedit, "});
    EXPECT_TRUE(logged("Window information: Gedit - "));
}

// Escape or closing the choice picks no window: nothing is photographed or said.
TEST_F(WindowScanTest, ADismissedTargetWindowAlertScansNothing) {
    settings.targetWindow = true;
    windows.windowList = {11, 12};
    windows.frames[12] = {10, 20, 300, 200};
    // Besides the cancel code, 999 stands just below the first button's answer and must not be
    // turned into an index into the window list.
    for (const int answer : {kAlertCancelled, 999}) {
        dialogs.answers.push_back({answer, ""});
        scan();
        EXPECT_TRUE(screen.requested.empty()) << answer;
        EXPECT_TRUE(speech.spoken().empty()) << answer;
        // A scan that ends at the dialog must also clear its running state, or the next round
        // could not be told from a scan still at work.
        EXPECT_FALSE(scanner.running());
    }
    EXPECT_TRUE(logged("Window choice cancelled; nothing is captured."));
}

// The picture is read off the main thread; a newer scan replaces one still reading, and the
// older reading is never delivered.
TEST_F(WindowScanTest, ScanStillReadingIsOvertakenByTheNextOne) {
    fakes::ManualTaskRunner slow;
    // Uses the same main thread, capture and gate as the fixture; only the runner differs, holding
    // its work back until runAll() is called.
    BackgroundRecognizer slowRecognizer{texts, rectangles, slow, mainThread, logger};
    WindowScan slowScan{
        {capture, navigation, settings, logger, speech, keys, slowRecognizer, gate}};
    slowScan.scan();
    EXPECT_TRUE(slowScan.running());
    EXPECT_TRUE(gate.scanRunning());
    EXPECT_TRUE(speech.spoken().empty());
    // Starts while the first picture is still waiting to be read, which makes the first scan
    // outdated.
    slowScan.scan();
    // Both queued tasks still run, but the first finds itself overtaken and returns without
    // calling the text recogniser.
    EXPECT_EQ(slow.runAll(), 2);
    mainThread.drain();
    EXPECT_EQ(speech.spoken(), Strings{"Finished scanning Gedit, Notes"});
    EXPECT_EQ(texts.calls, 1) << "the overtaken picture is not even read";
    EXPECT_FALSE(gate.scanRunning());
}

TEST_F(WindowScanTest, AWindowReachingPastTheScreenIsKnownByItsVisiblePart) {
    // Only the part on the 1920x1080 screen counts. Horizontally 1500 to 2300 is cut at 1920,
    // leaving 420; vertically -20 to 580 is cut at 0, leaving 580.
    windows.frames[11] = {1500, -20, 800, 600};
    scan();
    EXPECT_EQ(navigation.windowOrigin, (Point{1500, 0}));
    EXPECT_EQ(navigation.windowSize, (Size{420, 580}));
    EXPECT_EQ(navigation.capturedImage->width, 420);
    EXPECT_TRUE(logged("Original: 420, 580"));
}

TEST_F(WindowScanTest, CursorScanCapturesTheScriptsRectangle) {
    navigation.scanTarget = ScanTarget::voiceOverCursor;
    // The script answers with left, top, right and bottom edges, not with a size: 400 - 100 gives
    // the width 300, and 260 - 200 the height 60.
    scripts.answer("VOCursor", "100,200,400,260");
    scan();
    EXPECT_EQ(scripts.ran, Strings{"VOCursor"});
    EXPECT_EQ(screen.requested, (std::vector<Rect>{{100, 200, 300, 60}}));
    EXPECT_EQ(speech.spoken(), Strings{"Finished scanning VOCursor, "});
    EXPECT_TRUE(logged("file:///resources/VOCursor"));
    EXPECT_TRUE(logged("100,200,400,260"));
}

TEST_F(WindowScanTest, CameraTargetTakesTheCursorPath) {
    // The camera target runs the same script as the cursor target and does not look at the front
    // window's frame.
    navigation.scanTarget = ScanTarget::camera;
    scripts.answer("VOCursor", "0,0,10,10");
    scan();
    EXPECT_EQ(scripts.ran, Strings{"VOCursor"});
}

TEST_F(WindowScanTest, CursorScanWithoutAnAnswerCannotAccessAnything) {
    navigation.scanTarget = ScanTarget::voiceOverCursor;
    scan();  // no script resource at all
    EXPECT_EQ(speech.spoken(), Strings{"Faild to access Unknown App, Unknown Window"});
    EXPECT_EQ(speech.mustHear(), speech.spoken()) << "a failed capture is heard whole";
    EXPECT_TRUE(logger.messages().empty());

    // The script ran but gave no output, so its error text is logged. The next run has no error
    // text either, and "nil" is logged in its place.
    scripts.scripts["VOCursor"] = ScriptRun{true, std::nullopt, "exit status 1"};
    scan();
    EXPECT_TRUE(logged("Output Error: exit status 1"));
    scripts.scripts["VOCursor"] = ScriptRun{true, std::nullopt, std::nullopt};
    scan();
    EXPECT_TRUE(logged("Output Error: nil"));
    EXPECT_EQ(speech.spoken().back(), "Faild to access Unknown App, Unknown Window");

    const auto linesBefore = logger.messages().size();
    // The first field says whether the script could be started. If it could not, there is no error
    // output to report, which leaves the single location line.
    scripts.scripts["VOCursor"] = ScriptRun{false, std::nullopt, std::nullopt};
    scan();  // could not be started: only its location is logged
    EXPECT_EQ(logger.messages().size(), linesBefore + 1);
}

TEST(CursorRectangle, ReadsTheScriptsAnswer) {
    struct Case {
        const char* answer;
        std::optional<Rect> rect;
    };
    // Empty pieces between commas are dropped before counting, at least four must remain, and
    // further ones are ignored. Text that is no number reads as 0, so "1.5,2e1,+4.5,x" gives the
    // width 4.5 - 1.5 = 3 and the height 0 - 20 = -20. Negative sizes are returned as they are, so
    // a caller cannot rely on a positive area.
    const Case cases[] = {
        {"100,200,400,260", Rect{100, 200, 300, 60}},
        {"100, 200, 400, 260", Rect{100, 0, -100, 0}},  // blanks make pieces read as 0
        {"100,200,400", std::nullopt},
        {"100,200,400,260,", Rect{100, 200, 300, 60}},
        {",100,,200,400,260", Rect{100, 200, 300, 60}},
        {"100,200,400,260,999", Rect{100, 200, 300, 60}},
        {"1.5,2e1,+4.5,x", Rect{1.5, 20, 3, -20}},
        {"400,200,100,260", Rect{400, 200, -300, 60}},
        {"", std::nullopt},
        {",,,", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fakes::FakeScriptRunner scripts;
        fakes::RecordingLogger logger;
        scripts.answer("VOCursor", c.answer);
        EXPECT_EQ(voiceOverCursorRect(scripts, logger), c.rect);
    }
}

TEST(AttributeText, ErrorsReadAsTheirTexts) {
    // An empty text without an error stays empty; only the error code decides whether an error
    // text replaces it. The last row casts a number that matches none of the errors above it, and
    // it must fall back to the unknown text.
    const std::pair<AttributeValue, const char*> cases[] = {
        {{"Inbox", AttributeError::none}, "Inbox"},
        {{"", AttributeError::none}, ""},
        {{"", AttributeError::noValue}, "Error no value"},
        {{"", AttributeError::notImplemented}, "Error not implemented"},
        {{"", AttributeError::attributeUnsupported}, "Error attribute not supported"},
        {{"", AttributeError::cannotComplete}, "Error cannot complete"},
        {{"", AttributeError::invalidElement}, "Error invalud ui element"},
        {{"", AttributeError::illegalArgument}, "Error illegal arguement"},
        {{"", AttributeError::unknown}, "Error Unknown"},
        {{"", static_cast<AttributeError>(-25299)}, "Error Unknown"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(attributeText(value), text);
}

}  // namespace
}  // namespace orlo
