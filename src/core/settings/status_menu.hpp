#pragma once

#include <optional>
#include <string_view>

#include "core/scan/navigation_state.hpp"
#include "core/settings/settings.hpp"
#include "platform/menus.hpp"

namespace orlo {

inline constexpr const char* kMenuSettings = "Settings";
inline constexpr const char* kMenuTargetWindow = "Target Window";
inline constexpr const char* kMenuAutoScan = "Auto Scan";
inline constexpr const char* kMenuDetectObjects = "Detect Objects";
inline constexpr const char* kMenuUseLastPrompt = "Use Last Prompt";
inline constexpr const char* kMenuResetPosition = "Reset Position on Scan";
inline constexpr const char* kMenuPositionalAudio = "Positional Audio";
inline constexpr const char* kMenuMoveMouse = "Move Mouse";
inline constexpr const char* kMenuLaunchOnLogin = "Launch on Login";
inline constexpr const char* kMenuLog = "Log";
inline constexpr const char* kMenuSpeakWhileAnswering = "Speak While Answering";
inline constexpr const char* kMenuEngine = "Engine";
inline constexpr const char* kMenuGpt = "GPT";
inline constexpr const char* kMenuOllama = "Ollama";
inline constexpr const char* kMenuLlamaCpp = "LlamaCpp";
inline constexpr const char* kMenuApiKey = "OpenAI API Key...";
inline constexpr const char* kMenuSystemPrompt = "Set System Prompt...";
inline constexpr const char* kMenuOpenAIEndpoint = "OpenAI Endpoint...";
inline constexpr const char* kMenuOpenAIModel = "OpenAI Model...";
inline constexpr const char* kMenuOllamaAddress = "Ollama Address...";
inline constexpr const char* kMenuLlamaCppAddress = "LlamaCpp Address...";
inline constexpr const char* kMenuSoundOutput = "Sound Output...";
inline constexpr const char* kMenuChooseCamera = "Choose Camera...";
inline constexpr const char* kMenuShortcuts = "Shortcuts...";
inline constexpr const char* kMenuSaveLatestImage = "Save Latest Image";
inline constexpr const char* kMenuSaveOcrResult = "Save OCR Result...";
inline constexpr const char* kMenuUpdates = "Updates";
inline constexpr const char* kMenuAbout = "About...";
inline constexpr const char* kMenuCheckForUpdates = "Check for Updates";
inline constexpr const char* kMenuAutoCheckUpdates = "Automatically Chek for Updates";
inline constexpr const char* kMenuAutoInstallUpdates = "Automatically Install  Updates";
inline constexpr const char* kMenuPreRelease = "Download  Pre-release";
inline constexpr const char* kMenuDismiss = "Dismiss Menu";
inline constexpr const char* kMenuQuit = "Quit";

// What each item of the status menu does; every item has its own, so that a choice names
// the item it came from.
enum class StatusAction : MenuActionId {
    targetWindow,
    autoScan,
    detectObjects,
    useLastPrompt,
    positionReset,
    positionalAudio,
    moveMouse,
    launchOnLogin,
    log,
    engineGpt,
    engineOllama,
    engineLlamaCpp,
    apiKey,
    systemPrompt,
    soundOutput,
    chooseCamera,
    shortcuts,
    saveLatestImage,
    saveOcrResult,
    about,
    checkForUpdates,
    autoCheckUpdates,
    autoInstallUpdates,
    preRelease,
    dismiss,
    quit,
    speakWhileAnswering,
    openAIEndpoint,
    openAIModel,
    ollamaAddress,
    llamaCppAddress,
};

// The updater's two automatic choices, which it keeps itself rather than in the settings.
struct UpdaterChoices {
    bool automaticChecks = false;
    bool automaticInstall = false;
};

// The status menu as it is now: loads the settings first, then lays out every item with the
// state just loaded, and the save and dismiss items only when there is something to act on.
// Without an updater its two automatic choices show off.
MenuTree buildStatusMenu(Settings& settings, const NavigationState& navigation,
                         std::optional<UpdaterChoices> updater = std::nullopt);

// The item of the tree that carries the action, or nothing.
const MenuItem* findMenuItem(const MenuTree& menu, MenuActionId action);

// The generic toggle: the setting the item's title names takes the flipped state of the item
// as shown, and every persisted setting is saved, whether or not a setting matched. Answers
// whether a setting matched.
bool toggleSetting(Settings& settings, std::string_view title, bool shownState);

}  // namespace orlo
