#pragma once

#include <filesystem>
#include <optional>

#include "core/support/logger.hpp"
#include "core/support/task_runner.hpp"
#include "platform/audio_output.hpp"
#include "platform/cameras.hpp"
#include "platform/click_monitor.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop_notifications.hpp"
#include "platform/dialogs.hpp"
#include "platform/file_writer.hpp"
#include "platform/hot_keys.hpp"
#include "platform/http_client.hpp"
#include "platform/image_classifier.hpp"
#include "platform/image_encoder.hpp"
#include "platform/image_files.hpp"
#include "platform/login_launch.hpp"
#include "platform/main_thread.hpp"
#include "platform/menus.hpp"
#include "platform/package_installer.hpp"
#include "platform/pointer.hpp"
#include "platform/preferences.hpp"
#include "platform/release_feed.hpp"
#include "platform/screen_capture.hpp"
#include "platform/screen_reader.hpp"
#include "platform/script_runner.hpp"
#include "platform/secret_store.hpp"
#include "platform/shortcuts_window.hpp"
#include "platform/signature_check.hpp"
#include "platform/speech_synthesizer.hpp"
#include "platform/stop_speech_key.hpp"
#include "platform/system_sounds.hpp"
#include "platform/text_recognizer.hpp"
#include "platform/window_system.hpp"

namespace orlo {

// Every platform service one Orlo runs on, owned in one place that is built before the
// application object and outlives it. The Linux desktop and the tests' fakes each have one.
class Platform {
  public:
    virtual ~Platform() = default;
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The diagnostic log (standard output, and the Documents copy while it is switched on).
    virtual Logger& logger() = 0;
    // Switches the copy of the log in the Documents folder on or off.
    virtual void writeLogToFile(bool enabled) = 0;
    virtual MainThread& mainThread() = 0;
    // Ends the application once the running task returns: the menu's "Quit".
    virtual void quit() = 0;
    // Slow work off the main thread: reading pictures, and the keyring on a runner of its own
    // so that a keyring that hangs holds up nothing else.
    virtual TaskRunner& recognitionRunner() = 0;
    virtual TaskRunner& keyringRunner() = 0;

    virtual Preferences& preferences() = 0;
    virtual SecretStore& secrets() = 0;
    // The defaults file of the shortcuts among the resources, when the resources have one.
    virtual std::optional<std::filesystem::path> defaultShortcutsFile() = 0;

    virtual HotKeys& hotKeys() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Menus& menus() = 0;
    // The window where the user gives commands other keys or deletes shortcuts.
    virtual ShortcutsWindow& shortcutsWindow() = 0;
    virtual SystemSounds& sounds() = 0;

    virtual ScreenReaderPresence& screenReaderPresence() = 0;
    virtual ScreenReaderSay& screenReaderSay() = 0;
    virtual SpeechSynthesizer& synthesizer() = 0;
    virtual StopSpeechKey& stopSpeechKey() = 0;
    virtual AudioOutput& toneOutput() = 0;

    virtual WindowSystem& windows() = 0;
    virtual ScreenCapture& screen() = 0;
    virtual Pointer& pointer() = 0;
    virtual ScriptRunner& scripts() = 0;
    virtual TextRecognizer& texts() = 0;
    virtual RectangleDetector& rectangles() = 0;
    // Real-time OCR's own thread, with a screen capture and a text recognizer of its own that
    // only that thread uses, so that it never shares an engine with a scan.
    virtual TaskRunner& realtimeRunner() = 0;
    virtual ScreenCapture& realtimeScreen() = 0;
    virtual TextRecognizer& realtimeTexts() = 0;
    // The attached cameras, and what a photo shows (used on the recognition runner).
    virtual Cameras& cameras() = 0;
    virtual ImageClassifier& classifier() = 0;

    virtual HttpClient& http() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual ImageEncoder& jpegEncoder() = 0;
    virtual ImageFiles& imageFiles() = 0;

    // The status menu's own services: the entry that starts Orlo at login, the clicks "Auto
    // Scan" follows, and the files the user saves.
    virtual LoginLaunch& loginLaunch() = 0;
    virtual ClickMonitor& clicks() = 0;
    virtual FileWriter& fileWriter() = 0;

    // The updater's services: the feed's reader, the signature check, the desktop's
    // notifications and the system's package installer.
    virtual const ReleaseFeedReader& releaseFeeds() = 0;
    virtual const SignatureCheck& signatures() = 0;
    virtual DesktopNotifications& notifications() = 0;
    virtual PackageInstaller& packages() = 0;
};

}  // namespace orlo
