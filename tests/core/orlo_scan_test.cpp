/*
 * Presses shortcuts on a complete Orlo and checks what comes out at the speech, capture, pointer,
 * clipboard and network fakes. A scan or an explore request fills the result and binds the
 * navigation keys, which then work the same way for both. Network answers are given by hand: a
 * test presses the key, answers the recorded request by its index and drains the main-thread queue
 * before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/orlo.hpp"
#include "fakes/fake_image_encoder.hpp"
#include "fakes/fake_screen_capture.hpp"
#include "fakes/fake_script_runner.hpp"
#include "fakes/fake_text_recognizer.hpp"
#include "fakes/fake_window_system.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_clipboard.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_pointer.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_system_sounds.hpp"
#include "fakes/recording_tone_player.hpp"
#include "fakes/scripted_dialogs.hpp"
#include "fakes/scripted_http_client.hpp"
#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

// A whole Orlo around fakes, driven through its default shortcuts.
struct OrloScanTest : ::testing::Test {
    fakes::QueueMainThread mainThread;
    fakes::MemoryPreferences preferences;
    fakes::MemorySecretStore secrets;
    fakes::RecordingHotKeys hotKeys;
    fakes::RecordingSpeech speech;
    fakes::RecordingTonePlayer tones;
    fakes::ScriptedDialogs dialogs;
    fakes::FakeWindowSystem windows;
    fakes::FakeScreenCapture screen;
    fakes::RecordingPointer pointer;
    fakes::RecordingSystemSounds sounds;
    fakes::FakeScriptRunner scripts;
    fakes::FakeTextRecognizer texts;
    fakes::FakeRectangleDetector rectangles;
    fakes::ScriptedHttpClient http;
    fakes::RecordingClipboard clipboard;
    fakes::FakeImageEncoder encoder;
    // Declared last, so the fakes it is built from and later attached to exist before it and
    // outlive it.
    Orlo orlo{{mainThread, preferences, secrets, std::nullopt}};

    OrloScanTest() {
        orlo.start();
        // Needed for the rectangle set below to turn up as an item next to the recognised text.
        orlo.settings().detectObject = true;
        orlo.attachCommands(
            {hotKeys, speech, std::filesystem::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json"});
        // Scan, commands and AI share one speech fake, so spoken().back() is the latest
        // announcement of whichever part spoke.
        orlo.attachScan(
            {speech, tones, dialogs, windows, screen, pointer, sounds, scripts, texts, rectangles});
        orlo.attachAi({http, speech, clipboard, encoder, dialogs});
        orlo.settings().apiKey = "sk-test-key";
        orlo.settings().useLastPrompt = true;
        // Comes after the three attach calls, when the parts that the shortcuts lead to are in
        // place.
        orlo.commands().setUpCommands();
        windows.showWindow("Gedit", 7, "Notes", {0, 0, 640, 480});
        texts.add("Hello", {0.1, 0.8, 0.2, 0.1});
        rectangles.result = std::vector<Rect>{{0.7, 0.1, 0.1, 0.1}};
    }
    // False can mean that no shortcut has this name or that its key is not bound at the moment.
    // Tests that expect false therefore also press the same name at a time when it works.
    bool press(std::string_view name) {
        for (const Shortcut& shortcut : orlo.shortcuts().shortcuts())
            if (shortcut.name == name) return hotKeys.press(shortcut.key, shortcut.modifiers);
        return false;
    }
};

TEST_F(OrloScanTest, TheShortcutsRunTheScanAndTheNavigation) {
    EXPECT_FALSE(press("Right"));  // not bound before a result exists
    ASSERT_TRUE(press("OCR Window"));
    EXPECT_EQ(speech.spoken().back(), "Finished scanning Gedit, Notes");
    EXPECT_EQ(sounds.played.size(), 1u);

    ASSERT_TRUE(press("Right"));
    EXPECT_EQ(speech.spoken().back(), "Hello");
    ASSERT_TRUE(press("Down"));
    EXPECT_EQ(speech.spoken().back(), " OBJECT");
    ASSERT_TRUE(press("Identify Object"));
    ASSERT_EQ(http.sent.size(), 1u) << "the item's picture goes to the selected engine";
    ASSERT_TRUE(press("Report Location"));
    // The rectangle's centre is (0.75, 0.15) from the bottom left, so x is 0.75 * 640 = 480 and y
    // is 0.85 * 480 = 408. The two warps come from Right and Down; reporting adds none.
    EXPECT_EQ(speech.spoken().back(), "480, 408");
    EXPECT_EQ(pointer.warps.size(), 2u);

    ASSERT_TRUE(press("Exit Navigation"));
    EXPECT_FALSE(press("Right"));
}

TEST_F(OrloScanTest, TheCursorScanShortcutCapturesTheCursorsArea) {
    scripts.answer("VOCursor", "10,20,110,70");
    ASSERT_TRUE(press("OCR VOCursor"));
    // The script answers with left, top, right and bottom, so the size is 110 - 10 = 100 by 70 -
    // 20 = 50.
    EXPECT_EQ(screen.requested.back(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(speech.spoken().back(), "Finished scanning VOCursor, ");
}

TEST_F(OrloScanTest, AskDescribesAFreshCaptureOfTheFrontWindow) {
    ASSERT_TRUE(press("Ask"));
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(screen.requested.back(), (Rect{0, 0, 640, 480}));
    ASSERT_TRUE(http.respondOk(0, testing_support::gptAnswer("A notes window.", 0, 0)));
    // The answer is handled in work queued for the main thread; without draining, nothing would
    // have been spoken or copied yet.
    mainThread.drain();
    EXPECT_EQ(clipboard.texts.size(), 1u);
    // A match at position 0 means "starts with", as more text follows the answer's line.
    EXPECT_EQ(speech.spoken().back().rfind("A notes window.\n", 0), 0u);
}

TEST_F(OrloScanTest, ExploreAreasAreNavigatedWithTheSameKeys) {
    ASSERT_TRUE(press("Explore"));
    ASSERT_EQ(http.sent.size(), 1u);
    // The list is wrapped in a Markdown code fence, which has to be taken off before the JSON can
    // be parsed.
    const std::string areas =
        R"(```json
[{"label": "Button", "uid": 1, "description": "Saves", "content": "Save",
  "boundingBox": [0.1, 0.1, 0.2, 0.1]}]
```)";
    ASSERT_TRUE(http.respondOk(0, testing_support::gptAnswer(areas)));
    mainThread.drain();
    EXPECT_EQ(speech.spoken().back(), "Finished scanning Gedit, Notes");
    ASSERT_TRUE(press("Right"));
    EXPECT_NE(speech.spoken().back().find("Save"), std::string::npos);
}

}  // namespace
}  // namespace orlo
