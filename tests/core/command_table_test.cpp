#include "core/shortcuts/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fakes/memory_preferences.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"

namespace orlo {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMask = kControlKey | kOptionKey | kShiftKey;

// The bundled defaults, looked up by command name.
struct Defaults {
    std::vector<Shortcut> list;
    const Shortcut& operator[](std::string_view name) const {
        return *std::find_if(list.begin(), list.end(),
                             [&](const Shortcut& s) { return s.name == name; });
    }
};

Defaults bundledDefaults() {
    std::ifstream file(fs::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json");
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return {*decodeShortcuts(text)};
}

// Moves that step the cursor like the navigation commands do: by one, then clamped.
void clamp(NavigationState& state) {
    const auto lastLine = static_cast<std::int64_t>(state.lines.size()) - 1;
    state.lineIndex = std::clamp<std::int64_t>(state.lineIndex, 0, lastLine);
    const auto lastItem =
        static_cast<std::int64_t>(state.lines[static_cast<std::size_t>(state.lineIndex)].size()) -
        1;
    state.itemIndex = std::clamp<std::int64_t>(state.itemIndex, 0, lastItem);
}

struct CommandTableTest : ::testing::Test {
    CommandTableTest() { table.setUpCommands(); }

    CommandActions actions() {
        CommandActions a;
        a.scan = [this] { calls.push_back("scan " + std::to_string(int(navigation.scanTarget))); };
        a.ask = [this] { calls.push_back("ask"); };
        a.showSettingsMenu = [this] { calls.push_back("settings"); };
        auto step = [this](std::string name, int lines, int items) {
            return [this, name, lines, items] {
                calls.push_back(name);
                if (navigation.lines.empty()) return;
                navigation.lineIndex += lines;
                if (lines != 0) navigation.itemIndex = 0;
                navigation.itemIndex += items;
                clamp(navigation);
            };
        };
        a.nextItem = step("nextItem", 0, 1);
        a.previousItem = step("previousItem", 0, -1);
        a.nextLine = step("nextLine", 1, 0);
        a.previousLine = step("previousLine", -1, 0);
        a.reportLocation = [this] { calls.push_back("reportLocation"); };
        return a;
    }
    bool press(std::string_view name) {
        const auto& shortcut = defaults[name];
        return hotKeys.press(shortcut.key, shortcut.modifiers);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> combinationsOf(
        std::span<const std::string_view> names) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> combinations;
        for (auto name : names)
            combinations.emplace_back(defaults[name].key, defaults[name].modifiers);
        return combinations;
    }
    void giveLines(std::vector<int> itemsPerLine) {
        navigation.lines.clear();
        for (int count : itemsPerLine) navigation.lines.push_back(Line(count));
    }

    Defaults defaults = bundledDefaults();
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    fakes::RecordingSpeech speech;
    fakes::RecordingHotKeys hotKeys;
    NavigationState navigation;
    std::vector<std::string> calls;
    ShortcutStore store{preferences, logger,
                        fs::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json"};
    CommandTable table{store, hotKeys, navigation, speech, logger, actions()};
};

TEST_F(CommandTableTest, TableHoldsTheTwentyCommandsInOrder) {
    std::vector<std::string> names;
    for (const auto& [name, action] : table.commandTable()) {
        names.push_back(name);
        EXPECT_TRUE(action) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Settings",
                                               "OCR Window",
                                               "OCR VOCursor",
                                               "Capture Camera",
                                               "Realtime OCR",
                                               "Explore",
                                               "Ask",
                                               "Report Location",
                                               "Identify Object",
                                               "Right",
                                               "Left",
                                               "Up",
                                               "Down",
                                               "Top",
                                               "Bottom",
                                               "Beginning",
                                               "End",
                                               "Next Character",
                                               "Previous Character",
                                               "Exit Navigation"}));
}

TEST_F(CommandTableTest, StartUpRegistersOnlyTheGlobalCommands) {
    EXPECT_EQ(hotKeys.held(), combinationsOf(globalShortcutNames));
    EXPECT_FALSE(press("Right"));  // the key still reaches the active window
    EXPECT_TRUE(press("OCR Window"));
    EXPECT_TRUE(press("OCR VOCursor"));
    EXPECT_TRUE(press("Ask"));
    EXPECT_TRUE(press("Settings"));
    EXPECT_EQ(calls, (std::vector<std::string>{"scan 0", "scan 1", "ask", "settings"}));
    EXPECT_EQ(navigation.scanTarget, ScanTarget::voiceOverCursor);
}

TEST_F(CommandTableTest, CommandsOfMissingFeaturesSayTheyAreNotAvailable) {
    for (auto name : {"Capture Camera", "Realtime OCR", "Explore"}) {
        EXPECT_TRUE(press(name));
        EXPECT_TRUE(logger.contains(std::string(name) + " not available yet")) << name;
    }
    table.registerNavigationShortcuts();
    EXPECT_TRUE(press("Identify Object"));
    EXPECT_TRUE(logger.contains("Identify Object not available yet"));

    // A feature built later is connected to the registered keys without a reload.
    auto connected = actions();
    connected.captureCamera = [this] { calls.push_back("camera"); };
    table.connect(connected);
    EXPECT_TRUE(press("Capture Camera"));
    EXPECT_EQ(calls, std::vector<std::string>{"camera"});
}

TEST_F(CommandTableTest, NavigationKeysLiveFromNavigationStartUntilExit) {
    giveLines({2});
    navigation.navigationActive = true;
    table.registerNavigationShortcuts();
    EXPECT_EQ(hotKeys.held().size(), 20u);
    EXPECT_TRUE(press("Right"));
    EXPECT_TRUE(press("Report Location"));
    EXPECT_EQ(calls, (std::vector<std::string>{"nextItem", "reportLocation"}));

    EXPECT_TRUE(press("Exit Navigation"));
    EXPECT_EQ(speech.spoken(), std::vector<std::string>{"Exit Orlo navigation."});
    EXPECT_FALSE(navigation.navigationActive);
    EXPECT_EQ(hotKeys.held(), combinationsOf(globalShortcutNames));
    EXPECT_FALSE(press("Right"));
    EXPECT_EQ(navigation.lines.size(), 1u);  // the result stays for saving
}

TEST_F(CommandTableTest, RegisteringTwiceMakesTwoRegistrationsAndUnregisteringDropsBoth) {
    table.registerShortcuts(std::array<std::string_view, 1>{"Right"});
    table.registerShortcuts(std::array<std::string_view, 1>{"Right"});
    EXPECT_EQ(hotKeys.held().size(), 9u);
    table.unregisterShortcuts(std::array<std::string_view, 1>{"Right"});
    EXPECT_EQ(hotKeys.held(), combinationsOf(globalShortcutNames));
}

TEST_F(CommandTableTest, UnregisteringNavigationAlsoDropsAGlobalSharingItsCombination) {
    ASSERT_EQ(store.shortcuts()[5].name, "Ask");
    store.shortcuts()[5].key = defaults["Right"].key;
    store.saveShortcuts();
    ASSERT_TRUE(table.reloadShortcuts());
    table.registerNavigationShortcuts();
    table.unregisterNavigationShortcuts();
    auto globals = combinationsOf(globalShortcutNames);
    std::erase(globals, std::pair{defaults["Ask"].key, kMask});  // Ask now shares Right's keys
    EXPECT_EQ(hotKeys.held(), globals);
    ASSERT_TRUE(table.reloadShortcuts());
    EXPECT_EQ(hotKeys.held().size(), 7u);
}

TEST_F(CommandTableTest, ReloadKeepsTheNavigationModeAndAFailedLoadKeepsTheKeys) {
    navigation.navigationActive = true;
    ASSERT_TRUE(table.reloadShortcuts());
    EXPECT_EQ(hotKeys.held().size(), 20u);
    navigation.navigationActive = false;
    ASSERT_TRUE(table.reloadShortcuts());
    EXPECT_EQ(hotKeys.held(), combinationsOf(globalShortcutNames));

    const int before = hotKeys.registrations;
    preferences.setData(kUserShortcutsKey, {'x'});
    EXPECT_FALSE(table.reloadShortcuts());
    EXPECT_EQ(hotKeys.registrations, before);
    EXPECT_EQ(hotKeys.held(), combinationsOf(globalShortcutNames));
}

TEST_F(CommandTableTest, ShortcutsOfUnknownNamesStayUnregistered) {
    store.shortcuts().push_back({"Launch Rockets", 3, 0, "f"});
    store.saveShortcuts();
    ASSERT_TRUE(table.reloadShortcuts());
    table.registerNavigationShortcuts();
    EXPECT_EQ(hotKeys.held().size(), 20u);
    EXPECT_EQ(store.shortcuts().back().name, "Launch Rockets");
}

TEST_F(CommandTableTest, CompositeMovesLandOnTheEdges) {
    struct Case {
        std::vector<int> lines;
        std::int64_t lineIndex, itemIndex;
        void (CommandTable::*move)();
        std::int64_t wantLine, wantItem;
    };
    const Case cases[] = {
        {{2, 3, 1}, 2, 0, &CommandTable::top, 0, 0},
        {{2, 3, 1}, 0, 1, &CommandTable::bottom, 2, 0},
        {{4}, 0, 0, &CommandTable::top, 0, 0},
        {{4}, 0, 3, &CommandTable::bottom, 0, 0},
        {{2, 5}, 1, 4, &CommandTable::beginning, 1, 0},
        {{2, 5}, 1, 0, &CommandTable::end, 1, 4},
        {{1, 5}, 0, 0, &CommandTable::end, 0, 0},
        // Right after a scan reset the position: "End" measures the line it is clamped to.
        {{3, 5}, -1, -1, &CommandTable::end, 0, 2},
        {{3, 5}, 7, -1, &CommandTable::end, 1, 4},
    };
    for (const auto& c : cases) {
        giveLines(c.lines);
        navigation.lineIndex = c.lineIndex;
        navigation.itemIndex = c.itemIndex;
        (table.*c.move)();
        EXPECT_EQ(navigation.lineIndex, c.wantLine) << &c - cases;
        EXPECT_EQ(navigation.itemIndex, c.wantItem) << &c - cases;
    }
}

TEST_F(CommandTableTest, CompositeMovesDoNothingWithoutLines) {
    for (auto move : {&CommandTable::top, &CommandTable::bottom, &CommandTable::beginning,
                      &CommandTable::end}) {
        (table.*move)();
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(navigation.lineIndex, -1);
    EXPECT_EQ(navigation.itemIndex, -1);
}

TEST(CommandTableWithoutShortcuts, AFailedFirstLoadRegistersNothing) {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    fakes::RecordingSpeech speech;
    fakes::RecordingHotKeys hotKeys;
    NavigationState navigation;
    preferences.setData(kUserShortcutsKey, {'{'});
    ShortcutStore store{preferences, logger,
                        fs::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json"};
    CommandTable table{store, hotKeys, navigation, speech, logger, {}};
    table.setUpCommands();
    EXPECT_TRUE(hotKeys.held().empty());
    EXPECT_EQ(table.commandTable().size(), 20u);
}

}  // namespace
}  // namespace orlo
