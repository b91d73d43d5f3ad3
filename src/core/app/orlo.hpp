#pragma once

#include <filesystem>

#include "core/ai/ai_feature.hpp"
#include "core/app/modal_dialogs.hpp"
#include "core/camera/camera_feature.hpp"
#include "core/feedback/player.hpp"
#include "core/feedback/speech.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/scan/scan_feature.hpp"
#include "core/scan/target_capture.hpp"
#include "core/settings/api_key_store.hpp"
#include "core/settings/settings.hpp"
#include "core/settings/settings_feature.hpp"
#include "core/shortcuts/command_gate.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/shortcuts/shortcuts_window_controller.hpp"
#include "core/updates/auto_update_manager.hpp"
#include "orlo/version.hpp"
#include "platform/platform.hpp"

namespace orlo {

inline constexpr const char* kOrloReady = "Orlo Ready!";
inline constexpr const char* kNotAnImage = "Not an image: ";

// The application object: owns the process-wide state (settings, navigation state, speech,
// tone player, shortcuts, command table) and the features, each handed only what it uses.
// Whole once constructed; lives on the main thread, inside the platform that outlives it.
class Orlo {
  public:
    explicit Orlo(Platform& platform);
    ~Orlo();  // the preferences stop reporting to it
    Orlo(const Orlo&) = delete;
    Orlo& operator=(const Orlo&) = delete;

    // Start-up: loads the settings, asks the keyring for the API key (without waiting), loads
    // the shortcuts and registers the global ones, gives the focus back and says "Orlo Ready!"
    // (and how to reach the menu when the desktop shows no tray); from then on every problem
    // of the preferences store is logged and said.
    void start();
    // An image file opened with Orlo: described by the AI, once no dialog or scan is running.
    void describeImageFile(const std::filesystem::path& file);

    Settings& settings() { return settings_; }
    NavigationState& navigation() { return navigation_; }
    ShortcutStore& shortcuts() { return shortcuts_; }
    AutoUpdateManager& updates() { return updates_; }

  private:
    Platform& platform_;
    Logger& logger_;
    Settings settings_;
    NavigationState navigation_;
    Speech speech_;
    Player player_;
    ShortcutStore shortcuts_;
    CommandGate gate_;
    ModalDialogs dialogs_;
    ModalMenus menus_;
    CommandTable commands_;
    ShortcutsWindowController shortcutsWindow_;  // goes before the table it suspends
    ApiKeyStore apiKeys_;
    TargetCapture capture_;
    AiFeature ai_;  // before the scan, whose "Identify Object" hands pictures to it
    AutoUpdateManager updates_;
    SettingsFeature settingsFeature_;
    ScanFeature scan_;
    CameraFeature camera_;
    // Last: the user's stop key reaches the speech only while everything else exists.
    std::unique_ptr<StopSpeechWatch> stopSpeech_;
};

}  // namespace orlo
