#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/orlo.hpp"
#include "fakes/fake_screen_capture.hpp"
#include "fakes/fake_script_runner.hpp"
#include "fakes/fake_text_recognizer.hpp"
#include "fakes/fake_window_system.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_image_describer.hpp"
#include "fakes/recording_pointer.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/recording_system_sounds.hpp"
#include "fakes/recording_tone_player.hpp"
#include "fakes/scripted_dialogs.hpp"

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
    fakes::RecordingImageDescriber describer;
    fakes::FakeWindowSystem windows;
    fakes::FakeScreenCapture screen;
    fakes::RecordingPointer pointer;
    fakes::RecordingSystemSounds sounds;
    fakes::FakeScriptRunner scripts;
    fakes::FakeTextRecognizer texts;
    fakes::FakeRectangleDetector rectangles;
    Orlo orlo{{mainThread, preferences, secrets, std::nullopt}};

    OrloScanTest() {
        orlo.start();
        orlo.settings().detectObject = true;
        orlo.attachCommands(
            {hotKeys, speech, std::filesystem::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json"});
        orlo.attachScan({speech, tones, dialogs, describer, windows, screen, pointer, sounds,
                         scripts, texts, rectangles});
        orlo.commands().setUpCommands();
        windows.showWindow("Gedit", 7, "Notes", {0, 0, 640, 480});
        texts.add("Hello", {0.1, 0.8, 0.2, 0.1});
        rectangles.result = std::vector<Rect>{{0.7, 0.1, 0.1, 0.1}};
    }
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
    EXPECT_EQ(describer.asked.size(), 1u);
    ASSERT_TRUE(press("Report Location"));
    EXPECT_EQ(speech.spoken().back(), "480, 408");
    EXPECT_EQ(pointer.warps.size(), 2u);

    ASSERT_TRUE(press("Exit Navigation"));
    EXPECT_FALSE(press("Right"));
}

TEST_F(OrloScanTest, TheCursorScanShortcutCapturesTheCursorsArea) {
    scripts.answer("VOCursor", "10,20,110,70");
    ASSERT_TRUE(press("OCR VOCursor"));
    EXPECT_EQ(screen.requested.back(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(speech.spoken().back(), "Finished scanning VOCursor, ");
}

}  // namespace
}  // namespace orlo
