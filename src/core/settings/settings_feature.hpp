#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ollama_engine.hpp"
#include "core/feedback/player.hpp"
#include "core/scan/auto_scan.hpp"
#include "core/scan/result_saving.hpp"
#include "core/settings/api_key_store.hpp"
#include "core/settings/launch_at_login.hpp"
#include "core/settings/status_menu.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/updates/auto_update_manager.hpp"
#include "platform/cameras.hpp"
#include "platform/dialogs.hpp"
#include "platform/menus.hpp"

namespace orlo {

inline constexpr const char* kNoTrayBefore = "No tray icon on this desktop. Press ";
inline constexpr const char* kNoTrayAfter = " for the Orlo menu.";

// What the settings feature works with.
struct SettingsFeatureServices {
    Settings& settings;
    NavigationState& navigation;
    Menus& menus;  // a popped-up menu holds the command gate like a dialog
    Dialogs& dialogs;
    ApiKeyStore& apiKeys;
    OllamaEngine& ollama;  // choosing "Ollama" fetches its model list again
    CommandTable& commands;
    Logger& logger;
    std::function<void(bool)> writeLogToFile;
    std::function<void()> quit;
    SpeechOutput& speech;  // failures the user caused are said
    MainThread& mainThread;
    Player& player;                  // "Sound Output..." switches its device
    const Preferences& preferences;  // whether "Launch on Login" was ever stored
    LoginLaunch& loginLaunch;
    ClickMonitor& clicks;
    FileWriter& files;
    Cameras& cameras;                           // "Choose Camera..." lists them
    std::function<void()> openShortcutsWindow;  // "Shortcuts..."
    AutoUpdateManager& updates;                 // "Check for Updates" and its automatic choices
};

// The status menu: popped up by "Settings", installed on the tray icon, and what its items do.
class SettingsFeature {
  public:
    explicit SettingsFeature(SettingsFeatureServices services);
    ~SettingsFeature();
    SettingsFeature(const SettingsFeature&) = delete;
    SettingsFeature& operator=(const SettingsFeature&) = delete;

    // The start-up part, once the settings are loaded: the login entry of a first start, and
    // the clicks watched when "Auto Scan" was left on.
    void start();
    // The "Settings" command: a fresh status menu at the pointer, and the chosen item's action.
    void popUpMenu();
    // Does what the item of `shown` carrying the action asks; the item's state is as shown.
    void choose(const MenuTree& shown, MenuActionId action);

  private:
    // A fresh menu from the stored settings; a stored "Auto Scan" takes effect with it.
    MenuTree build();

    SettingsFeatureServices s_;
    LaunchAtLogin launch_;
    AutoScan autoScan_;
    ResultSaving saving_;
    // Tray choices wait for a running scan or dialog; once the feature is gone they are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<CommandTable::Registration> handlers_;
};

// What Orlo says after "Orlo Ready!" on a desktop without a tray: how to reach the menu with
// the key combination of "Settings", in words.
std::string noTrayNotice(const std::vector<Shortcut>& shortcuts);

}  // namespace orlo
