#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/ai/ai_description.hpp"
#include "core/ai/image_describer.hpp"
#include "core/ai/scan_target_image_source.hpp"
#include "core/feedback/player.hpp"
#include "core/feedback/silent_feedback.hpp"
#include "core/feedback/speech.hpp"
#include "core/feedback/tone_player.hpp"
#include "core/scan/navigation_commands.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/target_capture.hpp"
#include "core/scan/window_scan.hpp"
#include "core/settings/settings.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/support/file_logger.hpp"
#include "platform/audio_output.hpp"
#include "platform/dialogs.hpp"
#include "platform/hot_keys.hpp"
#include "platform/main_thread.hpp"
#include "platform/pointer.hpp"
#include "platform/preferences.hpp"
#include "platform/screen_capture.hpp"
#include "platform/screen_reader.hpp"
#include "platform/script_runner.hpp"
#include "platform/secret_store.hpp"
#include "platform/speech_synthesizer.hpp"
#include "platform/system_sounds.hpp"
#include "platform/text_recognizer.hpp"
#include "platform/window_system.hpp"

namespace orlo {

inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kOrloReady = "Orlo Ready!";

// The platform services one Orlo runs on; chosen in main (real backends) or by a test (fakes).
struct PlatformServices {
    MainThread& mainThread;
    Preferences& preferences;
    SecretStore& secrets;
    std::optional<std::filesystem::path> documentsFolder;
};

// What the keyboard commands run on: the hot-key facility, the speech "Exit Navigation" uses
// and the defaults file of the shortcuts among the resources.
struct CommandServices {
    HotKeys& hotKeys;
    SpeechOutput& speech;
    std::optional<std::filesystem::path> defaultShortcutsFile;
};

// What the scans and the navigation commands run on.
struct ScanServices {
    SpeechOutput& speech;
    TonePlayer& tones;
    Dialogs& dialogs;
    WindowSystem& windows;
    ScreenCapture& screen;
    Pointer& pointer;
    SystemSounds& sounds;
    ScriptRunner& scripts;
    TextRecognizer& texts;
    RectangleDetector& rectangles;
};

// What "Ask", "Explore" and the description of a picture run on.
struct AiServices {
    HttpClient& http;
    SpeechOutput& speech;
    Clipboard& clipboard;
    ImageEncoder& encoder;
    Dialogs& dialogs;
    LocalServerAddresses localServers = {};
};

// The speech and sound backends. They are attached right after construction, because the
// Linux ones log through the application's logger.
struct FeedbackServices {
    ScreenReaderPresence& screenReaderPresence;
    ScreenReaderSay& screenReaderSay;
    SpeechSynthesizer& synthesizer;
    AudioOutput& audioOutput;  // must outlive the Orlo: the player stops it when it goes
};

// The application object: owns the process-wide state (logger, settings, navigation state)
// and hands references to the parts that need them. Lives on the main thread.
class Orlo {
  public:
    explicit Orlo(PlatformServices services);

    Logger& logger() { return logger_; }
    FileLogger& fileLogger() { return logger_; }
    Settings& settings() { return settings_; }
    NavigationState& navigation() { return navigation_; }
    MainThread& mainThread() { return services_.mainThread; }
    // Speaks through the attached backends; before attachFeedback only logs.
    SpeechOutput& speech() { return speech_ ? *speech_ : silentSpeech_; }
    // The positional tone; before attachFeedback tones are silent (but still take 0.1 s).
    TonePlayer& tonePlayer() { return player(); }
    // The tone player with its output-device operations.
    Player& player() { return player_ ? *player_ : silentPlayer_; }

    // Hands the speech and sound backends to Orlo; call once, before start.
    void attachFeedback(FeedbackServices feedback);

    // The first steps of start-up: load the settings and log that Orlo runs.
    void start();

    // Builds the shortcut list and the command table (nothing registered yet); call once. The
    // table is the navigation-key switch the scans need; connect its actions once they exist.
    void attachCommands(CommandServices services);
    // Both exist once attachCommands ran.
    ShortcutStore& shortcuts() { return *shortcuts_; }
    CommandTable& commands() { return *commands_; }

    // The last steps of start-up: the focus goes back to the window the user was in, "Orlo
    // Ready!" is spoken and the ready sound plays.
    void announceReady(Dialogs& dialogs, SpeechOutput& speech, SystemSounds& sounds);

    // Builds the target capture, the window scan and the navigation commands and connects
    // them to the command table; call once, after attachCommands.
    void attachScan(ScanServices services);
    // All three exist once attachScan ran. The capture is shared with the AI requests.
    TargetCapture& targetCapture() { return *targetCapture_; }
    WindowScan& windowScan() { return *windowScan_; }
    NavigationCommands& navigationCommands() { return *navigationCommands_; }

    // Builds the AI description over the scan's capture and connects "Ask" and "Explore";
    // call once, after attachScan.
    void attachAi(AiServices services);
    // Exists once attachAi ran.
    AiDescription& ai() { return *ai_; }
    // "Identify Object" and opened files reach the AI description through this; until
    // attachAi ran it only logs that describing is not available.
    ImageDescriber& describer() { return describer_; }

  private:
    // Forwards to the AI description, which is built after the navigation commands that
    // hold this.
    class LateDescriber final : public ImageDescriber {
      public:
        explicit LateDescriber(Logger& logger) : logger_(logger) {}
        void attach(ImageDescriber& describer) { describer_ = &describer; }
        void askAboutImage(std::shared_ptr<const Image> image) override;

      private:
        Logger& logger_;
        ImageDescriber* describer_ = nullptr;
    };

    PlatformServices services_;
    FileLogger logger_;  // first: every other member may log
    Settings settings_;
    NavigationState navigation_;
    SilentSpeechBackends silentBackends_;
    Speech silentSpeech_;
    std::optional<Speech> speech_;
    SilentAudioOutput silentAudio_;
    Player silentPlayer_;
    std::optional<Player> player_;
    std::unique_ptr<ShortcutStore> shortcuts_;
    std::unique_ptr<CommandTable> commands_;  // after the list it registers
    CommandActions actions_;                  // what the table calls, filled by each attach
    LateDescriber describer_{logger_};        // before the navigation commands that hold it
    std::unique_ptr<TargetCapture> targetCapture_;
    std::unique_ptr<WindowScan> windowScan_;
    std::unique_ptr<NavigationCommands> navigationCommands_;
    std::unique_ptr<ScanTargetImageSource> aiTarget_;
    std::unique_ptr<AiDescription> ai_;
};

}  // namespace orlo
