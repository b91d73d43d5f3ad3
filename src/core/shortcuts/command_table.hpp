#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/scan/navigation_state.hpp"
#include "core/shortcuts/navigation_keys.hpp"
#include "core/shortcuts/shortcut_store.hpp"
#include "core/support/logger.hpp"
#include "platform/hot_keys.hpp"

namespace orlo {

// The commands bound to keys at all times.
inline constexpr std::array<std::string_view, 7> globalShortcutNames = {
    "Settings", "OCR Window", "OCR VOCursor", "Capture Camera", "Realtime OCR", "Ask", "Explore"};

// The commands bound to keys only while a result is navigated.
inline constexpr std::array<std::string_view, 13> navigationShortcutNames = {"Right",
                                                                             "Left",
                                                                             "Down",
                                                                             "Up",
                                                                             "Beginning",
                                                                             "End",
                                                                             "Top",
                                                                             "Bottom",
                                                                             "Next Character",
                                                                             "Previous Character",
                                                                             "Report Location",
                                                                             "Identify Object",
                                                                             "Exit Navigation"};

inline constexpr const char* kExitNavigationSpeech = "Exit Orlo navigation.";
inline constexpr const char* kNotAvailableYet = " not available yet";

// What the commands call in the rest of Orlo. An empty entry is a feature this build does not
// have yet: its command logs "<name> not available yet" instead.
struct CommandActions {
    std::function<void()> showSettingsMenu;  // pops the status menu up at the pointer
    std::function<void()> scan;              // scans the target set in the navigation state
    std::function<void()> captureCamera;
    std::function<void()> toggleRealtimeOCR;
    std::function<void()> ask;  // describes a fresh capture of the scan target
    std::function<void()> explore;
    std::function<void()> nextItem;
    std::function<void()> previousItem;
    std::function<void()> nextLine;
    std::function<void()> previousLine;
    std::function<void()> nextCharacter;
    std::function<void()> previousCharacter;
    std::function<void()> reportLocation;
    std::function<void()> identifyObject;
};

// The 20 named commands and the hot keys that trigger them: the global ones at all times, the
// navigation ones only while a result is navigated. Main thread only.
class CommandTable final : public NavigationKeys {
  public:
    using Action = std::function<void()>;

    CommandTable(ShortcutStore& store, HotKeys& hotKeys, NavigationState& navigation,
                 SpeechOutput& speech, Logger& logger, CommandActions actions = {});
    ~CommandTable() override;

    // Replaces what the commands call; the parts they reach may be built after the table,
    // since those parts need the table to switch the navigation keys.
    void connect(CommandActions actions) { actions_ = std::move(actions); }

    // Fills the table and loads and registers the stored shortcuts.
    void setUpCommands();
    // Loads the shortcuts and rebuilds every registration, keeping the navigation mode; a failed
    // load keeps the registrations as they are. False when the load failed.
    bool reloadShortcuts();
    // Registers every stored shortcut whose name is among the names, in list order.
    void registerShortcuts(std::span<const std::string_view> names);
    // Releases every registration whose combination equals that of a stored shortcut named
    // among the names, whatever command it belongs to.
    void unregisterShortcuts(std::span<const std::string_view> names);

    void registerNavigationShortcuts() override { registerShortcuts(navigationShortcutNames); }
    void unregisterNavigationShortcuts() override { unregisterShortcuts(navigationShortcutNames); }

    const std::vector<std::pair<std::string, Action>>& commandTable() const { return commands_; }
    const std::vector<std::unique_ptr<HotKeyRegistration>>& activeKeyBindings() const {
        return activeKeyBindings_;
    }
    // The action under the name, or null when the table has none.
    const Action* action(std::string_view name) const;

    // The composite moves and the end of navigation.
    void top();
    void bottom();
    void beginning();
    void end();
    void exitNavigation();

  private:
    void fillCommandTable();
    using Member = Action CommandActions::*;
    Action scanning(std::string_view name, ScanTarget target);
    Action forward(std::string_view name, Member member);
    void call(std::string_view name, Member member);

    ShortcutStore& store_;
    HotKeys& hotKeys_;
    NavigationState& navigation_;
    SpeechOutput& speech_;
    Logger& logger_;
    CommandActions actions_;
    std::vector<std::pair<std::string, Action>> commands_;
    std::vector<std::unique_ptr<HotKeyRegistration>> activeKeyBindings_;
};

}  // namespace orlo
