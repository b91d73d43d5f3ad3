#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_audio_output.hpp"
#include "fakes/fake_cameras.hpp"
#include "fakes/fake_click_monitor.hpp"
#include "fakes/fake_image_classifier.hpp"
#include "fakes/fake_image_encoder.hpp"
#include "fakes/fake_image_files.hpp"
#include "fakes/fake_login_launch.hpp"
#include "fakes/fake_screen_capture.hpp"
#include "fakes/fake_screen_reader.hpp"
#include "fakes/fake_script_runner.hpp"
#include "fakes/fake_shortcuts_window.hpp"
#include "fakes/fake_stop_speech_key.hpp"
#include "fakes/fake_text_recognizer.hpp"
#include "fakes/fake_updates.hpp"
#include "fakes/fake_window_system.hpp"
#include "fakes/manual_task_runner.hpp"
#include "fakes/memory_file_writer.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_clipboard.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_pointer.hpp"
#include "fakes/recording_synthesizer.hpp"
#include "fakes/recording_system_sounds.hpp"
#include "fakes/scripted_dialogs.hpp"
#include "fakes/scripted_http_client.hpp"
#include "fakes/scripted_menus.hpp"
#include "platform/platform.hpp"

namespace orlo::fakes {

// A whole desktop in memory for the application object: every service a fake the test can
// script and read back. Background work waits in manual runners until the test runs it.
class FakePlatform final : public Platform {
  public:
    // Built once in the fakes' library: constructing every fake inline cost each test file
    // half a minute of compiling under the sanitizers.
    FakePlatform();
    ~FakePlatform() override;

    Logger& logger() override { return log; }
    void writeLogToFile(bool enabled) override { logWrittenToFile = enabled; }
    MainThread& mainThread() override { return main; }
    void quit() override { ++quitRequests; }
    TaskRunner& recognitionRunner() override { return recognition; }
    TaskRunner& keyringRunner() override { return keyring; }
    Preferences& preferences() override { return prefs; }
    SecretStore& secrets() override { return keyringItems; }
    std::optional<std::filesystem::path> defaultShortcutsFile() override {
        return defaultShortcuts;
    }
    HotKeys& hotKeys() override { return keys; }
    Dialogs& dialogs() override { return alerts; }
    Menus& menus() override { return menu; }
    ShortcutsWindow& shortcutsWindow() override { return shortcutsTable; }
    SystemSounds& sounds() override { return systemSounds; }
    ScreenReaderPresence& screenReaderPresence() override { return screenReader; }
    ScreenReaderSay& screenReaderSay() override { return screenReader; }
    SpeechSynthesizer& synthesizer() override { return voice; }
    StopSpeechKey& stopSpeechKey() override { return stopKey; }
    AudioOutput& toneOutput() override { return audio; }
    WindowSystem& windows() override { return windowSystem; }
    ScreenCapture& screen() override { return screenCapture; }
    Pointer& pointer() override { return mouse; }
    ScriptRunner& scripts() override { return scriptRunner; }
    TextRecognizer& texts() override { return textRecognizer; }
    RectangleDetector& rectangles() override { return rectangleDetector; }
    TaskRunner& realtimeRunner() override { return realtime; }
    ScreenCapture& realtimeScreen() override { return realtimeCapture; }
    TextRecognizer& realtimeTexts() override { return realtimeRecognizer; }
    Cameras& cameras() override { return camera; }
    ImageClassifier& classifier() override { return imageClassifier; }
    HttpClient& http() override { return network; }
    Clipboard& clipboard() override { return pasteboard; }
    ImageEncoder& jpegEncoder() override { return encoder; }
    ImageFiles& imageFiles() override { return files; }
    LoginLaunch& loginLaunch() override { return login; }
    ClickMonitor& clicks() override { return mouseClicks; }
    FileWriter& fileWriter() override { return written; }
    const ReleaseFeedReader& releaseFeeds() override { return feedReader; }
    const SignatureCheck& signatures() override { return signatureCheck; }
    DesktopNotifications& notifications() override { return notices; }
    PackageInstaller& packages() override { return installer; }

    // Runs what is queued for the main thread and, between, the background work, until
    // nothing is left: what a desktop does while the user waits.
    void settle();
    // Everything Orlo has said, through the screen reader or its own voice, in order of the
    // log (both kinds of speech are logged as they are handed over).
    std::vector<std::string> heard() const;

    RecordingLogger log;
    bool logWrittenToFile = false;
    QueueMainThread main;
    ManualTaskRunner recognition;
    ManualTaskRunner keyring;
    MemoryPreferences prefs;
    MemorySecretStore keyringItems;
    std::optional<std::filesystem::path> defaultShortcuts;
    RecordingHotKeys keys;
    ScriptedDialogs alerts;
    ScriptedMenus menu;
    FakeShortcutsWindow shortcutsTable;
    int quitRequests = 0;
    RecordingSystemSounds systemSounds;
    FakeScreenReader screenReader;
    RecordingSynthesizer voice;
    FakeStopSpeechKey stopKey;
    FakeAudioOutput audio;
    FakeWindowSystem windowSystem;
    FakeScreenCapture screenCapture;
    RecordingPointer mouse;
    FakeScriptRunner scriptRunner;
    FakeTextRecognizer textRecognizer;
    FakeRectangleDetector rectangleDetector;
    ManualTaskRunner realtime;
    FakeScreenCapture realtimeCapture;
    FakeTextRecognizer realtimeRecognizer;
    FakeCameras camera{main};
    FakeImageClassifier imageClassifier;
    ScriptedHttpClient network;
    RecordingClipboard pasteboard;
    FakeImageEncoder encoder;
    FakeImageFiles files;
    FakeLoginLaunch login;
    FakeClickMonitor mouseClicks;
    MemoryFileWriter written;
    ScriptedFeedReader feedReader;
    ReversingSignatureCheck signatureCheck{Ed25519PublicKey{}};
    RecordingNotifications notices;
    // Nothing is downloaded unless a test asks for it, so no folder is ever written here.
    RecordingInstaller installer{std::filesystem::temp_directory_path() / "orlo-fake-downloads"};
};

}  // namespace orlo::fakes
