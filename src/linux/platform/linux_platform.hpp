#pragma once

#include <atomic>
#include <memory>

#include "core/support/file_logger.hpp"
#include "core/support/serial_queue.hpp"
#include "linux/atspi_keys/focus_keeping_hot_keys.hpp"
#include "linux/audio/rtaudio_output.hpp"
#include "linux/camera/opencv_image_classifier.hpp"
#include "linux/camera/qt_cameras.hpp"
#include "linux/clipboard/qt_clipboard.hpp"
#include "linux/desktop/qt_menus.hpp"
#include "linux/desktop/tray_icon.hpp"
#include "linux/files/qsave_file_writer.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/image/qt_jpeg_encoder.hpp"
#include "linux/keyring/secret_service_store.hpp"
#include "linux/platform/leptonica_image_files.hpp"
#include "linux/preferences/json_file_preferences.hpp"
#include "linux/process/resident_script.hpp"
#include "linux/process/spawn_script_runner.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/qt_dialogs/qt_dialogs.hpp"
#include "linux/qt_shortcuts/qt_shortcuts_window.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "linux/sound/canberra_system_sounds.hpp"
#include "linux/speech/orca_presence.hpp"
#include "linux/speech/orca_say.hpp"
#include "linux/speech/orca_voice_settings.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/speech/speech_dispatcher_client.hpp"
#include "linux/speech/speech_dispatcher_synthesizer.hpp"
#include "linux/updates/freedesktop_notifications.hpp"
#include "linux/updates/openssl_signature_check.hpp"
#include "linux/updates/pkexec_package_installer.hpp"
#include "linux/updates/qt_release_feed_reader.hpp"
#include "linux/x11/x11_click_monitor.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_pointer.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "linux/x11/x11_window_system.hpp"
#include "linux/x11_hotkeys/x11_hot_keys.hpp"
#include "linux/x11_stop_key/x11_stop_speech_key.hpp"
#include "linux/xdg/xdg_autostart_entry.hpp"
#include "platform/platform.hpp"

class QApplication;

namespace orlo::linux_backend {

// The one owner of every Linux backend of the desktop application, in the order they need
// each other; built after the QApplication and before Orlo, which it outlives.
class LinuxPlatform final : public Platform {
  public:
    // The platform of the running Qt application, or nothing when that does not run on X11.
    static std::unique_ptr<LinuxPlatform> create(QApplication& application);
    ~LinuxPlatform() override;

    // Starts loading the recognition engines in the background, so that neither "Orlo Ready!"
    // nor the first scan waits for them.
    void startLoadingRecognition() { texts_.startLoading(); }

    Logger& logger() override { return logger_; }
    void writeLogToFile(bool enabled) override { logToFile_.store(enabled); }
    MainThread& mainThread() override { return mainThread_; }
    void quit() override;
    TaskRunner& recognitionRunner() override { return recognitionRunner_; }
    TaskRunner& keyringRunner() override { return keyringRunner_; }
    Preferences& preferences() override { return preferences_; }
    SecretStore& secrets() override { return secrets_; }
    std::optional<std::filesystem::path> defaultShortcutsFile() override;
    HotKeys& hotKeys() override { return *hotKeys_; }
    Dialogs& dialogs() override { return dialogs_; }
    Menus& menus() override { return menus_; }
    ShortcutsWindow& shortcutsWindow() override { return shortcutsWindow_; }
    SystemSounds& sounds() override { return sounds_; }
    ScreenReaderPresence& screenReaderPresence() override { return orcaPresence_; }
    ScreenReaderSay& screenReaderSay() override { return orcaSay_; }
    SpeechSynthesizer& synthesizer() override { return synthesizer_; }
    StopSpeechKey& stopSpeechKey() override { return stopSpeechKey_; }
    AudioOutput& toneOutput() override { return toneOutput_; }
    WindowSystem& windows() override { return windows_; }
    ScreenCapture& screen() override { return screen_; }
    Pointer& pointer() override { return pointer_; }
    ScriptRunner& scripts() override { return scripts_; }
    TextRecognizer& texts() override { return texts_; }
    RectangleDetector& rectangles() override { return rectangles_; }
    TaskRunner& realtimeRunner() override { return realtimeRunner_; }
    ScreenCapture& realtimeScreen() override { return realtimeScreen_; }
    TextRecognizer& realtimeTexts() override { return realtimeTexts_; }
    Cameras& cameras() override { return cameras_; }
    ImageClassifier& classifier() override { return classifier_; }
    HttpClient& http() override { return http_; }
    Clipboard& clipboard() override { return clipboard_; }
    ImageEncoder& jpegEncoder() override { return jpegEncoder_; }
    ImageFiles& imageFiles() override { return imageFiles_; }
    LoginLaunch& loginLaunch() override { return autostart_; }
    ClickMonitor& clicks() override { return clicks_; }
    FileWriter& fileWriter() override { return fileWriter_; }
    const ReleaseFeedReader& releaseFeeds() override { return feedReader_; }
    const SignatureCheck& signatures() override { return signatureCheck_; }
    DesktopNotifications& notifications() override { return notifications_; }
    PackageInstaller& packages() override { return installer_; }

  private:
    explicit LinuxPlatform(QApplication& application);

    std::atomic<bool> logToFile_{false};
    FileLogger logger_;  // first after its switch: every backend may log
    QtMainThread mainThread_;
    std::optional<std::filesystem::path> resources_;
    JsonFilePreferences preferences_;
    SecretServiceStore secrets_;
    SessionBus sessionBus_;
    // Before the speech-dispatcher client, whose worker asks them for the voice.
    OrcaPresence orcaPresence_;
    OrcaVoiceSettings orcaVoice_;
    SpeechDispatcherClient speechDispatcher_;
    OrcaSay orcaSay_;
    SpeechDispatcherSynthesizer synthesizer_;
    X11StopSpeechKey stopSpeechKey_;
    RtAudioOutput toneOutput_;
    CanberraSystemSounds sounds_;
    QtDialogs dialogs_;
    TrayIcon tray_;
    QtMenus menus_;
    QtShortcutsWindow shortcutsWindow_;
    std::unique_ptr<FocusKeepingHotKeys> hotKeys_;
    // The scans' own connection to the X server, apart from Qt's.
    X11Connection x11_;
    X11WindowSystem windows_;
    X11ScreenCapture screen_;
    X11Pointer pointer_;
    SpawnScriptRunner scripts_;
    // Follows the screen reader's focus for the cursor script, which asks it at key time.
    ResidentScript cursorWatcher_;
    TesseractRecognizer texts_;
    OpenCvRectangleDetector rectangles_;
    // Real-time OCR's: a connection (xcb serves one thread at a time here) and one engine,
    // loaded when real-time OCR first reads.
    X11Connection realtimeX11_;
    X11ScreenCapture realtimeScreen_;
    TesseractRecognizer realtimeTexts_;
    QtCameras cameras_;
    // Reads text with the scans' recognizer, on the same runner.
    OpenCvImageClassifier classifier_;
    CurlHttpClient http_;
    QtClipboard clipboard_;
    QtJpegEncoder jpegEncoder_;
    LeptonicaImageFiles imageFiles_;
    QSaveFileWriter fileWriter_;
    XdgAutostartEntry autostart_;
    X11ClickMonitor clicks_;
    QtReleaseFeedReader feedReader_;
    OpenSslSignatureCheck signatureCheck_;
    FreedesktopNotifications notifications_;
    PkexecPackageInstaller installer_;
    // Last: their threads are joined first, while everything their tasks use still exists.
    SerialQueue recognitionRunner_;
    SerialQueue keyringRunner_;
    SerialQueue realtimeRunner_;
};

}  // namespace orlo::linux_backend
