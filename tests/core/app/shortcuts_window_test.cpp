#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/orlo_world.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;
using Combination = std::pair<std::uint32_t, std::uint32_t>;

constexpr std::uint16_t kMacQ = 12, kMacE = 14, kMacRightArrow = 0x7C, kMacW = 13;
constexpr std::uint64_t kControlOptionShiftFlags = kControlKeyFlag | kOptionKeyFlag | kShiftKeyFlag;
constexpr std::uint32_t kCarbonControlOptionShift = kControlKey | kOptionKey | kShiftKey;

RecordedKeyEvent controlOptionShift(std::uint16_t key, std::string characters) {
    return {key, kControlOptionShiftFlags, std::move(characters)};
}

struct ShortcutsWindowTest : ::testing::Test, testing_support::OrloWorld {
    ShortcutsWindowTest() {
        start();
        platform.menu.choices.push_back("Shortcuts...");
        pressAndSettle("Settings");
    }
    fakes::FakeShortcutsWindow& window() { return platform.shortcutsTable; }
    ShortcutsWindowEvents& user() { return *window().events; }
    std::size_t rowOf(std::string_view name) {
        const auto& rows = window().rows;
        return static_cast<std::size_t>(
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; }) -
            rows.begin());
    }
    // The list as stored in the preferences, as the next start reads it.
    std::vector<Shortcut> stored() const {
        const auto bytes = platform.prefs.dataValue(kUserShortcutsKey);
        return *decodeShortcuts(std::string(bytes->begin(), bytes->end()));
    }
    const Shortcut& entry(std::string_view name) {
        const auto& list = orlo.shortcuts().shortcuts();
        return *std::find_if(list.begin(), list.end(),
                             [&](const Shortcut& s) { return s.name == name; });
    }
    void record(std::string_view name, const RecordedKeyEvent& event) {
        user().reassignRequested(rowOf(name));
        ASSERT_TRUE(window().recording);
        user().keyRecorded(event);
        platform.settle();
    }
};

TEST_F(ShortcutsWindowTest, TheMenuItemShowsOneRowPerStoredShortcutAndKeepsTheWindow) {
    ASSERT_TRUE(window().visible);
    ASSERT_EQ(window().rows.size(), 20u);
    const auto& list = orlo.shortcuts().shortcuts();
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(window().rows[i], (ShortcutRow{list[i].name, list[i].keyName}));
    }
    EXPECT_EQ(window().rows[1], (ShortcutRow{"OCR Window", "⌃⌥⇧W"}));
    window().close();
    platform.menu.choices.push_back("Shortcuts...");
    pressAndSettle("Settings");
    EXPECT_EQ(window().showings, 2);
    EXPECT_FALSE(platform.log.contains("Shortcuts... not available yet"));
}

// The recorded key works at once, the old one goes back to the other programs, and the next
// start finds the change.
TEST_F(ShortcutsWindowTest, RecordingStoresTheKeyAndTheNewCombinationRunsItsCommand) {
    user().reassignRequested(rowOf("OCR Window"));
    EXPECT_TRUE(window().recording);
    EXPECT_EQ(lastHeard(), "Press the new shortcut for OCR Window, or Escape to cancel");
    // The press must reach the window, not Orlo's own grabs.
    EXPECT_TRUE(platform.keys.held().empty());
    EXPECT_FALSE(press("Settings"));

    user().keyRecorded(controlOptionShift(kMacQ, "Q"));
    platform.settle();
    EXPECT_FALSE(window().recording);
    EXPECT_EQ(lastHeard(), "OCR Window is now ⌃⌥⇧Q");
    const Shortcut expected{"OCR Window", kMacQ, kCarbonControlOptionShift, "⌃⌥⇧Q"};
    EXPECT_EQ(entry("OCR Window"), expected);
    EXPECT_EQ(stored()[1], expected);
    EXPECT_EQ(window().rows[1], (ShortcutRow{"OCR Window", "⌃⌥⇧Q"}));
    EXPECT_EQ(platform.keys.held().size(), 7u);

    EXPECT_FALSE(platform.keys.press(kMacW, kCarbonControlOptionShift));
    ASSERT_TRUE(platform.keys.press(kMacQ, kCarbonControlOptionShift));
    platform.settle();
    EXPECT_EQ(lastHeard(), "Finished scanning Gedit, Notes");
}

// Each refused or cancelled press leaves the list, the stored copy and the hot keys as they
// were, and says why.
TEST_F(ShortcutsWindowTest, RefusedPressesChangeNothingAndSayWhy) {
    struct Case {
        const char* command;
        RecordedKeyEvent press;
        const char* heard;
    };
    const Case cases[] = {
        {"OCR Window", controlOptionShift(kMacE, "E"), "⌃⌥⇧E is already used by Explore"},
        {"Right", controlOptionShift(kMacW, "W"), "⌃⌥⇧W is already used by OCR Window"},
        {"OCR Window",
         {kMacQ, 0, "q"},
         "q alone would take the key from every program; hold Control, Alt, Shift or Super with "
         "it"},
        // Caps lock is no modifier.
        {"Ask",
         {kMacQ, 0x10000, "q"},
         "q alone would take the key from every program; hold Control, Alt, Shift or Super with "
         "it"},
        {"OCR Window", {kEscapeKeyCode, 0, "⎋"}, "OCR Window stays ⌃⌥⇧W"},
    };
    const auto before = orlo.shortcuts().shortcuts();
    const auto storedBefore = stored();
    const auto heldBefore = platform.keys.held();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        record(c.command, c.press);
        EXPECT_FALSE(window().recording);
        EXPECT_EQ(lastHeard(), c.heard);
        EXPECT_EQ(orlo.shortcuts().shortcuts(), before);
        EXPECT_EQ(stored(), storedBefore);
        EXPECT_EQ(platform.keys.held(), heldBefore);
    }

    user().reassignRequested(rowOf("OCR Window"));
    user().unnamedKeyRecorded("Print");
    EXPECT_EQ(lastHeard(), "Print cannot be used for a shortcut");
    user().reassignRequested(rowOf("OCR Window"));
    window().close();
    EXPECT_EQ(orlo.shortcuts().shortcuts(), before);
    EXPECT_EQ(platform.keys.held(), heldBefore);
}

// Escape held with modifiers is a combination like any other ("Exit Navigation" has one).
TEST_F(ShortcutsWindowTest, EscapeWithModifiersAndPlainKeysForNavigationAreRecorded) {
    record("Exit Navigation", {kEscapeKeyCode, kControlKeyFlag | kOptionKeyFlag, "⎋"});
    EXPECT_EQ(entry("Exit Navigation"),
              (Shortcut{"Exit Navigation", kEscapeKeyCode, kControlKey | kOptionKey, "⌃⌥⎋"}));
    // Plain keys belong to Orlo only while a result is navigated.
    record("Right", {kMacRightArrow, 0, "→"});
    EXPECT_EQ(lastHeard(), "Right is now →");
    EXPECT_FALSE(platform.keys.press(kMacRightArrow, 0));
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    ASSERT_TRUE(platform.keys.press(kMacRightArrow, 0));
    platform.settle();
    EXPECT_EQ(lastHeard(), "Hello");
}

TEST_F(ShortcutsWindowTest, RecordingWhileNavigatingTakesEffectAtOnceAndKeepsTheMode) {
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    EXPECT_EQ(platform.keys.held().size(), 20u);
    record("Right", controlOptionShift(kMacQ, "Q"));
    EXPECT_EQ(platform.keys.held().size(), 20u);
    ASSERT_TRUE(platform.keys.press(kMacQ, kCarbonControlOptionShift));
    platform.settle();
    EXPECT_EQ(lastHeard(), "Hello");
}

// Another program holding the combination does not stop the choice, but the user hears that
// the key will not work yet; for a navigation key too, which Orlo does not hold right now.
TEST_F(ShortcutsWindowTest, ACombinationAnotherProgramHoldsIsStoredAndSaidToBeTaken) {
    platform.keys.takenByOthers.insert({kMacQ, kCarbonControlOptionShift});
    struct Case {
        const char* command;
        RecordedKeyEvent freeKey;  // moves the command off Q again for the next case
    };
    const Case cases[] = {{"OCR Window", controlOptionShift(6, "Z")},
                          {"Right", controlOptionShift(7, "X")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        record(c.command, controlOptionShift(kMacQ, "Q"));
        EXPECT_EQ(lastHeard(),
                  "⌃⌥⇧Q is taken by another program and will not work until it is released");
        EXPECT_EQ(entry(c.command).keyName, "⌃⌥⇧Q");
        record(c.command, c.freeKey);
        EXPECT_EQ(lastHeard(),
                  std::string(c.command) + " is now ⌃⌥⇧" + c.freeKey.charactersIgnoringModifiers);
    }
    EXPECT_EQ(platform.keys.held().size(), 7u);
}

// A deleted entry stays deleted across starts, except a default command, which the next load
// brings back at the end with its default key.
TEST_F(ShortcutsWindowTest, DeleteRemovesTheEntryStoresAndReleasesItsKey) {
    // An entry of a command an older Orlo had, kept by the merge.
    orlo.shortcuts().shortcuts().push_back({"Old Command", 15, kControlKey | kOptionKey, "⌃⌥R"});
    orlo.shortcuts().saveShortcuts();
    window().close();
    platform.menu.choices.push_back("Shortcuts...");
    pressAndSettle("Settings");
    ASSERT_EQ(window().rows.size(), 21u);

    user().deleteRequested(rowOf("Ask"));
    EXPECT_EQ(lastHeard(), "Deleted Ask");
    EXPECT_FALSE(platform.keys.press(0, kCarbonControlOptionShift));
    EXPECT_EQ(platform.keys.held().size(), 6u);
    user().deleteRequested(rowOf("Old Command"));
    EXPECT_EQ(lastHeard(), "Deleted Old Command");
    ASSERT_EQ(window().rows.size(), 19u);
    user().deleteRequested(99);
    EXPECT_EQ(window().rows.size(), 19u);
    const auto storedNow = stored();
    EXPECT_EQ(storedNow.size(), 19u);
    EXPECT_TRUE(std::none_of(storedNow.begin(), storedNow.end(), [](const Shortcut& s) {
        return s.name == "Ask" || s.name == "Old Command";
    }));

    ShortcutStore nextStart(platform.prefs, platform.log, platform.defaultShortcuts);
    ASSERT_EQ(nextStart.loadShortcuts(), ShortcutLoad::loaded);
    const auto& reloaded = nextStart.shortcuts();
    ASSERT_EQ(reloaded.size(), 20u);
    EXPECT_EQ(reloaded.back(), (Shortcut{"Ask", 0, kCarbonControlOptionShift, "⌃⌥⇧A"}));
    EXPECT_TRUE(std::none_of(reloaded.begin(), reloaded.end(),
                             [](const Shortcut& s) { return s.name == "Old Command"; }));
}

TEST_F(ShortcutsWindowTest, DeletingEveryEntryLeavesAnEmptyTableAndNoHotKey) {
    while (!window().rows.empty()) user().deleteRequested(0);
    EXPECT_TRUE(orlo.shortcuts().shortcuts().empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(platform.keys.held().empty());
    user().deleteRequested(0);
    user().reassignRequested(0);
    EXPECT_FALSE(window().recording);
}

}  // namespace
}  // namespace orlo
