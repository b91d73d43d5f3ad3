/*
 * Drives a CommandTable through fakes. A press enters the recording hot keys, queues work on a
 * main thread that runs it only when drained, and ends in a handler that appends to `calls` or in
 * a log line. The registry tests check that the bundled defaults file and kCommands agree, and the
 * later tests compute their expected key combinations from both. The fixture loads the table in
 * its constructor, so its tests begin with the global commands already registered. The navigation
 * state and the gate are shared with the table: a test changes them directly and the table acts on
 * the new value.
 */
#include "core/shortcuts/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_hot_keys.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

namespace fs = std::filesystem;

const fs::path kDefaultsFile = fs::path(ORLO_SOURCE_DIR) / "resources/Shortcuts.json";

// Reads the whole file into memory and decodes it afresh on each call. The decoded result is
// dereferenced without a test, so the file has to be present and decodable.
std::vector<Shortcut> bundledDefaults() {
    std::ifstream file(kDefaultsFile);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return *decodeShortcuts(text);
}

// The defaults file and the command registry describe the same commands and keys.
TEST(CommandRegistry, DefaultsFileHoldsEachCommandOnceWithItsDefaultKey) {
    const auto defaults = bundledDefaults();
    // Equal sizes close the circle: with every name known and none repeated in the loop below, no
    // command can be left without an entry.
    EXPECT_EQ(defaults.size(), kCommands.size());
    std::set<std::string> seen;
    for (const Shortcut& entry : defaults) {
        SCOPED_TRACE(entry.name);
        const auto id = commandNamed(entry.name);
        // Stops the test here, because the id is dereferenced a few lines further down.
        ASSERT_TRUE(id);
        EXPECT_TRUE(seen.insert(entry.name).second) << "named twice";
        const DefaultKey& key = commandDefinition(*id).defaultKey;
        EXPECT_EQ(entry.key, key.key);
        EXPECT_EQ(entry.modifiers, key.modifiers);
        EXPECT_EQ(entry.keyName, key.keyName);
    }
    // No two defaults share a combination: one would hide the other.
    std::set<std::uint32_t> keys, shared;
    // Only key codes are compared, so two defaults on the same key fail even if their modifiers
    // differ. The set of shared codes makes a failure print the keys concerned.
    for (const auto& command : kCommands) {
        if (!keys.insert(command.defaultKey.key).second) shared.insert(command.defaultKey.key);
    }
    EXPECT_TRUE(shared.empty());
}

TEST(CommandRegistry, ScopesGiveTheSevenGlobalAndThirteenNavigationCommands) {
    // Compared as vectors, so the order of the names counts as well as their presence.
    EXPECT_EQ(std::vector<std::string_view>(globalShortcutNames.begin(), globalShortcutNames.end()),
              (std::vector<std::string_view>{"Settings", "OCR Window", "OCR VOCursor",
                                             "Capture Camera", "Realtime OCR", "Explore", "Ask"}));
    EXPECT_EQ(navigationShortcutNames.size(), 13u);
    EXPECT_EQ(navigationShortcutNames.back(), "Exit Navigation");
    EXPECT_FALSE(commandNamed("Launch Rockets"));
    EXPECT_EQ(commandNamed("Next Character"), CommandId::nextCharacter);
}

struct CommandTableTest : ::testing::Test {
    // Runs after the members below are constructed, so the table is complete when it loads and
    // registers.
    CommandTableTest() { table.reloadShortcuts(); }

    // Presses the command's default key from the registry, not the one in the stored list, and
    // returns whether that combination was registered. Draining afterwards runs the queued
    // command, so a caller can check `calls` or the log at once. The name must be a known one.
    bool press(std::string_view name) {
        const auto& key = commandDefinition(*commandNamed(name)).defaultKey;
        const bool held = hotKeys.press(key.key, key.modifiers);
        mainThread.drain();
        return held;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> combinationsOf(
        std::span<const std::string_view> names) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> combinations;
        for (auto name : names) {
            const auto& key = commandDefinition(*commandNamed(name)).defaultKey;
            combinations.emplace_back(key.key, key.modifiers);
        }
        return combinations;
    }
    // In the defaults file's order, which is the stored list's and so the registration order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> globalCombinations() const {
        // Keys come from the file and the scope from the registry, so the result stays the same
        // when a test edits the store.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> combinations;
        for (const auto& entry : bundledDefaults()) {
            if (commandDefinition(*commandNamed(entry.name)).scope == CommandScope::always)
                combinations.emplace_back(entry.key, entry.modifiers);
        }
        return combinations;
    }
    // The caller has to keep the returned registration, since the handler goes away with it. The
    // handler captures the fixture, so the registration must not outlive it either; a local
    // variable in the test body meets both conditions.
    CommandTable::Registration record(CommandId id) {
        return table.handle(id, [this, id] { calls.emplace_back(commandDefinition(id).name); });
    }

    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    fakes::RecordingHotKeys hotKeys;
    fakes::QueueMainThread mainThread;
    NavigationState navigation;
    CommandGate gate;
    std::vector<std::string> calls;
    ShortcutStore store{preferences, logger, kDefaultsFile};
    // Declared last because its constructor takes the members above, which must exist first. It is
    // also destroyed first, while they are still alive.
    CommandTable table{store, hotKeys, navigation, gate, mainThread, logger};
};

TEST_F(CommandTableTest, StartUpRegistersOnlyTheGlobalCommandsWhichReachTheirHandlers) {
    // The braces deduce a std::initializer_list, whose backing array lives as long as `handlers`;
    // the three registrations therefore last until the test ends.
    const auto handlers = {record(CommandId::ocrWindow), record(CommandId::ask),
                           record(CommandId::right)};
    EXPECT_EQ(hotKeys.held(), globalCombinations());
    // Right has a handler here, yet its key is not held: having a handler does not register a key.
    EXPECT_FALSE(press("Right"));  // the key still reaches the active window
    EXPECT_TRUE(press("OCR Window"));
    EXPECT_TRUE(press("Ask"));
    EXPECT_EQ(calls, (std::vector<std::string>{"OCR Window", "Ask"}));
}

TEST_F(CommandTableTest, CommandsWithoutAHandlerSayTheyAreNotAvailable) {
    for (auto name : {"Capture Camera", "Realtime OCR", "Settings"}) {
        // The key is held although nothing handles it, so the press is consumed and the log line
        // is its only effect.
        EXPECT_TRUE(press(name));
        EXPECT_TRUE(logger.contains(std::string(name) + " not available yet")) << name;
    }
    // A handler that is gone leaves its command without one again.
    {
        // The registration ends at the closing brace, so of the two presses only the first reaches
        // the handler and `calls` holds a single entry.
        const auto camera = record(CommandId::captureCamera);
        press("Capture Camera");
    }
    press("Capture Camera");
    EXPECT_EQ(calls, std::vector<std::string>{"Capture Camera"});
}

// The event loop of a dialog runs queued key presses: none may run inside it.
TEST_F(CommandTableTest, EveryCommandIsDroppedWhileADialogIsOpen) {
    const auto ask = record(CommandId::ask);
    const auto scan = record(CommandId::ocrWindow);
    {
        const auto dialog = gate.hold(CommandGate::Activity::dialog);
        // press() drains the queue while the hold is still in place, which is the situation of a
        // dialog's own event loop.
        press("Ask");
        press("OCR Window");
    }
    // The gate is open again by now. Draining once more shows that the two presses were discarded
    // and not kept for later.
    mainThread.drain();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(logger.contains("Ask ignored: one of Orlo's dialogs is open"));
    press("Ask");
    EXPECT_EQ(calls, std::vector<std::string>{"Ask"});
}

TEST_F(CommandTableTest,
       WhileScanningDeferredCommandsRunAfterwardsTheNewestOnlyAndScansAreDropped) {
    const auto handlers = {record(CommandId::ask), record(CommandId::explore),
                           record(CommandId::ocrWindow)};
    auto scanning = gate.hold(CommandGate::Activity::scan);
    press("Ask");
    press("Explore");     // replaces the waiting Ask
    press("OCR Window");  // the running scan already answers it
    EXPECT_TRUE(calls.empty());
    // Releasing opens the gate, and the drain then runs what had been waiting. One slot is kept,
    // not a list: Ask was overwritten by Explore, so a single call comes out.
    scanning.release();
    mainThread.drain();
    EXPECT_EQ(calls, std::vector<std::string>{"Explore"});
    EXPECT_TRUE(logger.contains("OCR Window ignored: a scan is running"));
}

TEST_F(CommandTableTest, WorkWithoutAKeyWaitsForTheScanOrDialog) {
    int ran = 0;
    auto scanning = gate.hold(CommandGate::Activity::scan);
    table.runWhenIdle([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    scanning.release();
    mainThread.drain();
    EXPECT_EQ(ran, 1);
    // With nothing holding the gate the work runs inside the call itself, so the count reaches 2
    // without a drain.
    table.runWhenIdle([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

TEST_F(CommandTableTest, NavigationKeysLiveFromNavigationStartUntilTheyAreReleased) {
    const auto right = record(CommandId::right);
    navigation.navigationActive = true;
    table.registerNavigationShortcuts();
    // 7 global and 13 navigation commands make 20.
    EXPECT_EQ(hotKeys.held().size(), 20u);
    EXPECT_TRUE(press("Right"));
    table.unregisterNavigationShortcuts();
    // Compared in order, so the global registrations must also keep their sequence when the
    // navigation keys are dropped.
    EXPECT_EQ(hotKeys.held(), globalCombinations());
    EXPECT_FALSE(press("Right"));
    EXPECT_EQ(calls, std::vector<std::string>{"Right"});
}

// While a key is being recorded every hot key is given back; whatever asks for keys meanwhile
// (a scan that begins navigation) gets them when the last suspension ends, from the list then.
TEST_F(CommandTableTest, SuspendedHotKeysComeBackRebuiltWhenTheLastSuspensionEnds) {
    const auto right = record(CommandId::right);
    auto first = table.suspendHotKeys();
    EXPECT_TRUE(hotKeys.held().empty());
    EXPECT_TRUE(table.hotKeysSuspended());
    navigation.navigationActive = true;
    // Asked for during the suspension, so no key is taken yet; the request shows up only in the 20
    // keys held at the end.
    table.registerNavigationShortcuts();
    EXPECT_TRUE(hotKeys.held().empty());
    {
        // Two suspensions overlap, and the first is moved to a new owner. Both end at the closing
        // brace, which lifts the suspension. The moved-from `first` lives on to the end of the
        // test and must no longer count, or the keys would stay away.
        auto second = table.suspendHotKeys();
        auto moved = std::move(first);
    }
    EXPECT_FALSE(table.hotKeysSuspended());
    EXPECT_EQ(hotKeys.held().size(), 20u);
    EXPECT_TRUE(press("Right"));
    EXPECT_EQ(calls, std::vector<std::string>{"Right"});
}

TEST_F(CommandTableTest, RegisteringTwiceMakesTwoRegistrationsAndUnregisteringDropsBoth) {
    table.registerShortcuts(std::array<std::string_view, 1>{"Right"});
    table.registerShortcuts(std::array<std::string_view, 1>{"Right"});
    // 7 globals plus Right twice: a repeated name is not merged with the earlier registration.
    EXPECT_EQ(hotKeys.held().size(), 9u);
    table.unregisterShortcuts(std::array<std::string_view, 1>{"Right"});
    EXPECT_EQ(hotKeys.held(), globalCombinations());
}

TEST_F(CommandTableTest, UnregisteringNavigationAlsoDropsAGlobalSharingItsCombination) {
    auto& ask = *std::find_if(store.shortcuts().begin(), store.shortcuts().end(),
                              [](const Shortcut& s) { return s.name == "Ask"; });
    // Copied before the entry is overwritten, because the expected list below is built from the
    // defaults file, which still has the old key.
    const auto askKey = ask.key;
    ask.key = commandDefinition(CommandId::right).defaultKey.key;
    // The edit changes only the list in memory. Saving comes before the reload, which replaces
    // that list with what is stored.
    store.saveShortcuts();
    ASSERT_EQ(table.reloadShortcuts(), ShortcutLoad::loaded);
    table.registerNavigationShortcuts();
    table.unregisterNavigationShortcuts();
    auto globals = globalCombinations();
    // Ask now sits on Right's combination and was dropped together with it, so its original key is
    // not held either. That leaves 6 of the 7 globals.
    std::erase(globals, std::pair{askKey, kControlOptionShift});
    EXPECT_EQ(hotKeys.held(), globals);
}

TEST_F(CommandTableTest, ReloadKeepsTheNavigationModeAndUnreadableStoredKeysFallBackToDefaults) {
    navigation.navigationActive = true;
    ASSERT_EQ(table.reloadShortcuts(), ShortcutLoad::loaded);
    // The reload alone brings back all 20 keys, as it reads the navigation state;
    // registerNavigationShortcuts() is not called here.
    EXPECT_EQ(hotKeys.held().size(), 20u);
    // Reset first, so that the reload below is expected to hold the global keys alone.
    navigation.navigationActive = false;

    preferences.setData(kUserShortcutsKey, {'x'});
    EXPECT_EQ(table.reloadShortcuts(), ShortcutLoad::usingDefaults);
    EXPECT_EQ(hotKeys.held(), globalCombinations());
    EXPECT_EQ(preferences.dataValue(kUserShortcutsKey), std::vector<std::uint8_t>{'x'})
        << "the stored value is the user's to correct: never overwritten";
}

TEST_F(CommandTableTest, ShortcutsOfUnknownNamesStayUnregistered) {
    store.shortcuts().push_back({"Launch Rockets", 3, 0, "f"});
    store.saveShortcuts();
    ASSERT_EQ(table.reloadShortcuts(), ShortcutLoad::loaded);
    table.registerNavigationShortcuts();
    // Still 20 and not 21: the unknown entry is passed over at registration, but it survives
    // saving and loading in the list.
    EXPECT_EQ(hotKeys.held().size(), 20u);
    EXPECT_EQ(store.shortcuts().back().name, "Launch Rockets");
}

TEST_F(CommandTableTest, KeyPressesQueuedWhenTheTableGoesAreDropped) {
    // Keeps the actions it is given, so the test can call one after the table that supplied it has
    // been destroyed.
    struct Counting final : HotKeys {
        std::vector<std::function<void()>> actions;
        std::unique_ptr<HotKeyRegistration> registerHotKey(std::uint32_t, std::uint32_t,
                                                           std::function<void()> action) override {
            actions.push_back(std::move(action));
            struct Nothing final : HotKeyRegistration {
                std::uint32_t key() const override { return 0; }
                std::uint32_t modifiers() const override { return 0; }
                // Reports itself as held, so the table sees a registration that succeeded.
                bool held() const override { return true; }
            };
            return std::make_unique<Nothing>();
        }
    } keys;
    // Held by pointer so that it can be destroyed in mid-test, while the store, the gate and the
    // main thread live on.
    auto other = std::make_unique<CommandTable>(store, keys, navigation, gate, mainThread, logger);
    other->reloadShortcuts();
    ASSERT_FALSE(keys.actions.empty());
    other.reset();
    // The action outlives its table, so it has to find out that the table is gone before using it.
    keys.actions.front()();  // a press the hot-key backend had already queued
    EXPECT_TRUE(calls.empty());
}

TEST(CommandTableWithoutDefaults, AFailedLoadRegistersNothing) {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    fakes::RecordingHotKeys hotKeys;
    fakes::QueueMainThread mainThread;
    NavigationState navigation;
    CommandGate gate;
    // Nothing is stored and the defaults path does not exist, so neither source can supply a list.
    // The fixture cannot be used here, as its store has the real file.
    ShortcutStore store{preferences, logger, fs::path("/nonexistent/Shortcuts.json")};
    CommandTable table{store, hotKeys, navigation, gate, mainThread, logger};
    EXPECT_EQ(table.reloadShortcuts(), ShortcutLoad::failed);
    EXPECT_TRUE(hotKeys.held().empty());
}

}  // namespace
}  // namespace orlo
