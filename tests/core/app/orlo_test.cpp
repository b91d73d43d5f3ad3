/*
 * Drives a whole Orlo object on a fake desktop and checks what it says, sends, captures and keeps.
 * Whatever the start reads, such as stored shortcuts or the keyring, is set up before start();
 * after that the tests press shortcuts by name. Work started by a key goes through the fake's
 * queues: pressAndSettle() lets it all finish, while press() with separate drains stops a scan
 * half way, so the state in between can be checked. Answers to dialogs are queued before the key
 * that opens them, and network replies are given by the test itself.
 */
#include <gtest/gtest.h>

#include "core/app/orlo_world.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so every test has its own desktop and its own
// Orlo, and no preference, window or held key carries over to the next one.
struct OrloTest : ::testing::Test, testing_support::OrloWorld {};

TEST_F(OrloTest, StartUpRegistersTheGlobalKeysReturnsTheFocusAndSaysReady) {
    start();
    // Seven keys are held while there is no result to navigate. A finished scan adds thirteen
    // more, which gives the 20 that later tests expect.
    EXPECT_EQ(platform.keys.held().size(), 7u);
    EXPECT_EQ(platform.alerts.focusReturns, 1);
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
    EXPECT_EQ(platform.systemSounds.played, std::vector<SystemSound>{SystemSound::blow});
    // The key comes from the bytes in the fake keyring. It can be checked here because start()
    // also lets the keyring's task run.
    EXPECT_EQ(orlo.settings().apiKey, "sk-key");
}

// Settings lost without a word would surprise the user at the next start.
TEST_F(OrloTest, ProblemsOfThePreferencesAreSaidAfterTheGreetingAndLogged) {
    const std::string unreadable = "Preferences file /home/me/prefs.json could not be read.";
    // The problem exists before the start, when nothing has been said yet, so it has to be kept
    // until the greeting is out.
    platform.prefs.problem(unreadable);
    start();
    EXPECT_EQ(platform.heard(), (Strings{"Orlo Ready!", unreadable}));
    EXPECT_TRUE(platform.log.contains(unreadable));

    const std::string full =
        "Preferences could not be saved to /home/me/prefs.json: the disk is full.";
    platform.prefs.failingSave = full;
    orlo.settings().save();
    // The report of the failed save is looked for only after the queued work has run.
    platform.settle();
    EXPECT_EQ(lastHeard(), full);
    EXPECT_TRUE(platform.log.contains(full));
}

// A keyring that does not answer must not keep Orlo from starting or from scanning.
TEST_F(OrloTest, ReadyAndScanningWhileTheKeyringHasNotAnswered) {
    // The start() helper would settle the keyring too, so Orlo is started directly and only the
    // main thread's queue is drained.
    orlo.start();
    platform.main.drain();  // the keyring's task stays unrun
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
    press("OCR Window");
    // A scan takes three steps here: the main thread captures the window, the recognition queue
    // reads the picture, and the main thread takes the result. Leaving out the last drain would
    // leave the scan unannounced.
    platform.main.drain();
    platform.recognition.runAll();
    platform.main.drain();
    EXPECT_EQ(lastHeard(), "Finished scanning Gedit, Notes");
    EXPECT_EQ(platform.keyring.waiting(), 1u);
}

TEST_F(OrloTest, UnreadableStoredShortcutsFallBackToTheDefaultsAndSaySo) {
    // These two bytes are not valid JSON, so the stored list cannot be parsed. It must be in place
    // before start(), which loads the shortcuts.
    platform.prefs.setData(kUserShortcutsKey, {'{', 'x'});
    start();
    EXPECT_EQ(platform.heard(),
              (Strings{"Orlo Ready!", "Shortcuts could not be read; using the defaults."}));
    EXPECT_TRUE(pressAndSettle("OCR Window"));
    EXPECT_EQ(lastHeard(), "Finished scanning Gedit, Notes");
    // The fallback must not write the defaults over the user's data: the unreadable bytes are
    // still stored as they were.
    EXPECT_EQ(platform.prefs.dataValue(kUserShortcutsKey), (std::vector<std::uint8_t>{'{', 'x'}));
}

TEST_F(OrloTest, TheShortcutsRunTheScanAndTheNavigation) {
    start();
    EXPECT_FALSE(press("Right"));  // not bound before a result exists
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    EXPECT_EQ(lastHeard(), "Finished scanning Gedit, Notes");
    EXPECT_EQ(platform.systemSounds.played.size(), 2u);  // ready, then the scan's

    ASSERT_TRUE(pressAndSettle("Right"));
    EXPECT_EQ(lastHeard(), "Hello");
    ASSERT_TRUE(pressAndSettle("Down"));
    // The second line of the result comes from the detected rectangle, which has no text of its
    // own; the leading space is part of what is said.
    EXPECT_EQ(lastHeard(), " OBJECT");
    ASSERT_TRUE(pressAndSettle("Identify Object"));
    // The request stays unanswered for the rest of the test, which also shows that navigation goes
    // on while an answer is outstanding.
    ASSERT_EQ(platform.network.sent.size(), 1u) << "the item's picture goes to the selected engine";
    ASSERT_TRUE(pressAndSettle("Report Location"));
    // The spoken place is the middle of the box, whose y counts from the bottom of the window. For
    // the box {0.7, 0.1, 0.1, 0.1} in 640 by 480, x is 0.75 * 640 = 480 and y is (1 - 0.15) * 480
    // = 408.
    EXPECT_EQ(lastHeard(), "480, 408");
    // Right and Down each moved the pointer once; identifying the object and reporting the
    // location moved nothing.
    EXPECT_EQ(platform.mouse.warps.size(), 2u);

    ASSERT_TRUE(pressAndSettle("Exit Navigation"));
    EXPECT_EQ(lastHeard(), "Exit Orlo navigation.");
    EXPECT_FALSE(press("Right"));
}

TEST_F(OrloTest, TheCursorScanShortcutCapturesTheCursorsArea) {
    start();
    platform.scriptRunner.answer("VOCursor", "10,20,110,70");
    ASSERT_TRUE(pressAndSettle("OCR VOCursor"));
    // The script answers with two corners, while the capture wants an origin and a size: 110 - 10
    // gives the width 100, and 70 - 20 gives the height 50.
    EXPECT_EQ(platform.screenCapture.requested.back(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(lastHeard(), "Finished scanning VOCursor, ");
}

// Navigation texts replace Orlo's earlier ones; the notices of the start are heard whole; a
// lone Control (the screen readers' stop key) silences Orlo's own voice, notices included.
TEST_F(OrloTest, NavigationReplacesOrlosSpeechAndTheStopKeySilencesIt) {
    platform.prefs.setData(kUserShortcutsKey, {'{', 'x'});
    start();
    ASSERT_TRUE(platform.stopKey.watched());
    EXPECT_EQ(platform.voice.events(),
              (Strings{"mustHear: Orlo Ready!",
                       "mustHear: Shortcuts could not be read; using the defaults."}));

    ASSERT_TRUE(pressAndSettle("OCR Window"));
    ASSERT_TRUE(pressAndSettle("Right"));
    platform.stopKey.tap();
    const auto events = platform.voice.events();
    ASSERT_EQ(events.size(), 7u);
    // The first two events are the start's notices, checked above. Each later text is preceded by
    // a stop that reaches interruptible speech only, so a notice still being spoken is not cut
    // off; the tap of the stop key ends both kinds.
    EXPECT_EQ(Strings(events.begin() + 2, events.end()),
              (Strings{"stop interruptible", "interruptible: Finished scanning Gedit, Notes",
                       "stop interruptible", "interruptible: Hello", "stop all"}));
}

// The picture is read off the main thread: the main thread stays free, and what arrives
// meanwhile waits for the result or is dropped.
TEST_F(OrloTest, ScanReadsInTheBackgroundAndAskWaitsForItsResult) {
    start();
    press("OCR Window");
    // This drain takes the scan as far as its queued recognition and no further, so the keys below
    // arrive while the picture is still unread.
    platform.main.drain();
    EXPECT_EQ(platform.recognition.waiting(), 1u);
    EXPECT_FALSE(press("Right")) << "no navigation keys before the result";
    press("Ask");
    press("OCR Window");
    platform.main.drain();
    EXPECT_TRUE(platform.network.sent.empty()) << "Ask waits for the scan";
    EXPECT_EQ(platform.screenCapture.requested.size(), 1u) << "a second scan is not started";

    // Settling finishes the recognition first, and only then can the waiting Ask send its request.
    // The second scan was dropped rather than queued, so the announcement comes once.
    platform.settle();
    EXPECT_EQ(timesHeard("Finished scanning Gedit, Notes"), 1u);
    ASSERT_EQ(platform.network.sent.size(), 1u) << "the waiting Ask ran once the scan finished";
    EXPECT_TRUE(press("Right")) << "the Ask left the result and its keys alone";
}

TEST_F(OrloTest, AskDescribesAFreshCaptureOfTheFrontWindow) {
    start();
    ASSERT_TRUE(pressAndSettle("Ask"));
    ASSERT_EQ(platform.network.sent.size(), 1u);
    EXPECT_EQ(platform.screenCapture.requested.back(), (Rect{0, 0, 640, 480}));
    ASSERT_TRUE(platform.network.respondOk(0, testing_support::gptAnswer("A notes window.", 0, 0)));
    platform.settle();
    EXPECT_EQ(platform.pasteboard.texts.size(), 1u);
    // A result of 0 from rfind with start position 0 means that the text begins with the answer.
    // What follows the line break is left open.
    EXPECT_EQ(lastHeard().rfind("A notes window.\n", 0), 0u);
}

// An Ask only borrows the screen: the navigated result keeps its place, picture and names,
// so the pointer and "Report Location" stay right, whether or not the prompt is answered.
TEST_F(OrloTest, AskWhileNavigatingLeavesTheResultWhereItIs) {
    platform.prefs.setBool("useLastPrompt", false);
    start();
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    // This must be a copy: orlo.navigation() gives a reference to the live state, and comparing
    // that with itself would prove nothing.
    const NavigationState before = orlo.navigation();
    // The new front window differs in place, size and names, so an Ask that wrote its own capture
    // into the result would show up in the checks below.
    platform.windowSystem.showWindow("Firefox", 9, "News", {300, 200, 800, 600});
    for (const AlertResponse& answer :
         {AlertResponse{kAlertCancelled, ""}, AlertResponse{kFirstButton, "Hi"}}) {
        platform.alerts.answers.push_back(answer);
        ASSERT_TRUE(pressAndSettle("Ask"));
        const NavigationState& after = orlo.navigation();
        EXPECT_EQ(after.windowOrigin, before.windowOrigin);
        EXPECT_EQ(after.windowSize, before.windowSize);
        EXPECT_EQ(after.capturedImage, before.capturedImage);
        EXPECT_EQ(after.appName, "Gedit");
        EXPECT_EQ(after.windowName, "Notes");
        EXPECT_TRUE(after.navigationActive);
    }
    ASSERT_TRUE(pressAndSettle("Report Location"));
    // The middle of "Hello" is x = 0.2 * 640 = 128 and y = 0.15 * 480, which is 72 on paper and
    // just under it in floating point, hence 71. Measured in the new window, x would be 300 + 0.2
    // * 800 = 460.
    EXPECT_EQ(lastHeard(), "128, 71");  // in the scanned window, not the new front one
    // Two prompts were opened, but the cancelled one sends nothing.
    EXPECT_EQ(platform.network.sent.size(), 1u);
}

// Keys pressed while a dialog of Orlo's is open arrive inside its event loop; run there, a
// second Ask would open a second prompt whose answer the first would take.
TEST_F(OrloTest, AskPressedWhileItsPromptIsOpenIsDropped) {
    platform.prefs.setBool("useLastPrompt", false);
    start();
    // The callback runs while the dialog is open, which puts the second key press inside the
    // dialog's event loop.
    platform.alerts.whileOpen = [&](const AlertSpec&) { press("Ask"); };
    platform.alerts.answers.push_back({kFirstButton, "What is typed"});
    ASSERT_TRUE(pressAndSettle("Ask"));
    EXPECT_EQ(platform.alerts.shown.size(), 1u);
    ASSERT_EQ(platform.network.sent.size(), 1u);
    EXPECT_NE(platform.network.request(0).body.find("What is typed"), std::string::npos);
    EXPECT_EQ(lastHeard(), "Getting response from GPT... Please wait...");
}

TEST_F(OrloTest, AskPressedWhileTheKeyDialogIsOpenStoresTheTypedKeyOnce) {
    // The fixture has already stored a key. It is removed before start() reads the keyring, so the
    // first Ask has to open the key dialog.
    platform.keyringItems.secrets.clear();
    start();
    platform.alerts.whileOpen = [&](const AlertSpec&) { press("Ask"); };
    platform.alerts.answers.push_back({kFirstButton, "sk-typed"});
    ASSERT_TRUE(pressAndSettle("Ask"));
    EXPECT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.keyringItems.secrets[kApiKeyAccount],
              (std::vector<std::uint8_t>{'s', 'k', '-', 't', 'y', 'p', 'e', 'd'}));
    const auto logs = platform.log.messages();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "API key stored successfully."), 1);
    // The Ask goes on with the typed key after storing it. The last prompt is reused in this
    // fixture, so the key dialog is the only one shown.
    EXPECT_EQ(platform.network.sent.size(), 1u);
}

TEST_F(OrloTest, ScanPressedDuringTheWindowChoiceDoesNotRunInsideIt) {
    platform.prefs.setBool("targetWindow", true);
    start();
    platform.alerts.whileOpen = [&](const AlertSpec&) { press("OCR Window"); };
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    EXPECT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(timesHeard("Finished scanning Gedit, Notes"), 1u);
    // One line is the text "Hello" and the other is the detected box, so the result was filled by
    // a single scan.
    EXPECT_EQ(orlo.navigation().lines.size(), 2u);
    EXPECT_EQ(platform.keys.held().size(), 20u) << "navigation keys registered once";
}

TEST_F(OrloTest, EscapeOnTheWindowChoiceScansNothing) {
    platform.prefs.setBool("targetWindow", true);
    start();
    platform.alerts.answers.push_back({kAlertCancelled, ""});
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    // The choice comes before the capture, so leaving it must stop the scan before the screen is
    // touched.
    EXPECT_TRUE(platform.screenCapture.requested.empty());
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

// An Explore answer describes the picture it was asked about; a scan since then owns the
// result, and the answer must not be added to it.
TEST_F(OrloTest, ExploreAnswerOlderThanTheNewestScanIsDropped) {
    start();
    ASSERT_TRUE(pressAndSettle("Explore"));
    ASSERT_EQ(platform.network.sent.size(), 1u);
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    // The count is taken after the scan and before the old answer arrives, so a line added by that
    // answer would change it.
    const auto lines = orlo.navigation().lines.size();
    const std::string areas =
        "```json\n[{\"label\": \"Button\", \"uid\": 1, \"description\": "
        "\"Saves\", \"content\": \"Save\", \"boundingBox\": [0.1, 0.1, 0.2, "
        "0.1]}]\n```";
    ASSERT_TRUE(platform.network.respondOk(0, testing_support::gptAnswer(areas)));
    platform.settle();
    // The one announcement is the scan's own. An accepted Explore answer would announce itself
    // with the same words and make it two.
    EXPECT_EQ(timesHeard("Finished scanning Gedit, Notes"), 1u);
    EXPECT_EQ(orlo.navigation().lines.size(), lines);
    EXPECT_EQ(platform.keys.held().size(), 20u);
}

TEST_F(OrloTest, ExploreAreasAreNavigatedWithTheSameKeys) {
    start();
    ASSERT_TRUE(pressAndSettle("Explore"));
    ASSERT_EQ(platform.network.sent.size(), 1u);
    const std::string areas =
        R"(```json
[{"label": "Button", "uid": 1, "description": "Saves", "content": "Save",
  "boundingBox": [0.1, 0.1, 0.2, 0.1]}]
```)";
    ASSERT_TRUE(platform.network.respondOk(0, testing_support::gptAnswer(areas)));
    // No scan came between the question and this answer, so its areas become the result and bring
    // the navigation keys with them.
    platform.settle();
    EXPECT_EQ(lastHeard(), "Finished scanning Gedit, Notes");
    ASSERT_TRUE(pressAndSettle("Right"));
    EXPECT_NE(lastHeard().find("Save"), std::string::npos);
}

TEST_F(OrloTest, AnOpenedPictureIsDescribedAndAnythingElseOnlyLogged) {
    start();
    platform.files.pictures["/tmp/cat.png"] = Image::blank(8, 6);
    orlo.describeImageFile("/tmp/notes.txt");
    // Nothing is settled before this check, so the refusal has to be logged within the call
    // itself.
    EXPECT_TRUE(platform.log.contains("Not an image: /tmp/notes.txt"));
    EXPECT_TRUE(platform.network.sent.empty());
    orlo.describeImageFile("/tmp/cat.png");
    platform.settle();
    ASSERT_EQ(platform.network.sent.size(), 1u);
    EXPECT_TRUE(platform.screenCapture.requested.empty()) << "the file's picture, not the screen";
}

TEST_F(OrloTest, APictureRefusedForItsSizeIsLoggedInPlainWordsAndNotSent) {
    start();
    platform.files.refusals["/tmp/huge.png"] = "The picture is too large: 100000 by 100000 pixels.";
    orlo.describeImageFile("/tmp/huge.png");
    platform.settle();
    // The reason given by the file reader is kept and the path is added in brackets. The general
    // "Not an image" text would hide that the picture was only too large.
    EXPECT_TRUE(platform.log.contains(
        "The picture is too large: 100000 by 100000 pixels. (/tmp/huge.png)"));
    EXPECT_FALSE(platform.log.contains("Not an image: /tmp/huge.png"));
    EXPECT_TRUE(platform.network.sent.empty());
}

}  // namespace
}  // namespace orlo
