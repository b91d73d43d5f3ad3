/*
 * Builds the status menu from the settings and the navigation state, compares it with the expected
 * tree, and checks what choosing an item does to the settings and the store. Building loads the
 * settings first, so persisted choices show what is stored and run-only choices what is in memory.
 * Items are found and toggled by their title, so a title must match to the letter, double spaces
 * and unusual spellings included. A toggle changes at most one field and then saves them all.
 */
#include "core/settings/status_menu.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fakes/memory_preferences.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;

// The tree as lines: submenus indented, "[x]" and "[ ]" for check items, "^q" for keys.
void print(const MenuTree& menu, const std::string& indent, Strings& lines) {
    // An item's own line goes in before its submenu, which is printed by the same function with
    // two more spaces, so the result reads from top to bottom like the open menu.
    for (const MenuItem& item : menu) {
        std::string line = indent + item.title;
        // checked may be absent, which marks an ordinary item; a present false is a check item
        // that is off and prints "[ ]".
        if (item.checked) line += *item.checked ? " [x]" : " [ ]";
        if (item.keyEquivalent) line += std::string(" ^") + item.keyEquivalent;
        if (!item.enabled) line += " (disabled)";
        // Points out an item that neither acts nor opens a submenu. The expected tree has no such
        // mark, so adding an item without an action makes that test fail.
        if (!item.action && item.submenu.empty()) line += " (no action)";
        lines.push_back(line);
        print(item.submenu, indent + "  ", lines);
    }
}
Strings printed(const MenuTree& menu) {
    Strings lines;
    print(menu, "", lines);
    return lines;
}
Strings topLevelTitles(const MenuTree& menu) {
    Strings titles;
    for (const MenuItem& item : menu) titles.push_back(item.title);
    return titles;
}
// Searches depth first and stops at the first item with this title. The result is empty both for
// an unknown title and for an item without a check mark.
std::optional<bool> shownState(const MenuTree& menu, const std::string& title) {
    for (const MenuItem& item : menu) {
        if (item.title == title) return item.checked;
        // The condition asks whether a state was found, not whether it is on, so an item that is
        // off ends the search with false.
        if (auto inner = shownState(item.submenu, title)) return inner;
    }
    return std::nullopt;
}

struct StatusMenuTest : ::testing::Test {
    fakes::MemoryPreferences preferences;
    fakes::RecordingLogger logger;
    // Built from the two members above it, which must therefore be declared first.
    Settings settings{preferences, logger};
    NavigationState navigation;
};

TEST_F(StatusMenuTest, AFreshInstallationShowsEveryItemInOrderWithTheLoadedStates) {
    // Loading an empty store gives engine 0, so GPT is marked although the field starts at 1. Move
    // Mouse is the one choice that is on, because it is not stored and keeps its initial value.
    const Strings expected = {
        "Settings",
        "  Target Window [ ]",
        "  Auto Scan [ ]",
        "  Detect Objects [ ]",
        "  Use Last Prompt [ ]",
        "  Reset Position on Scan [ ]",
        "  Positional Audio [ ]",
        "  Move Mouse [x]",
        "  Launch on Login [ ]",
        "  Log [ ]",
        "  Speak While Answering [ ]",
        "  Engine",
        "    GPT [x]",
        "    Ollama [ ]",
        "    LlamaCpp [ ]",
        "    OpenAI API Key...",
        "    Set System Prompt...",
        "    OpenAI Endpoint...",
        "    OpenAI Model...",
        "    Ollama Address...",
        "    LlamaCpp Address...",
        "  Sound Output...",
        "  Choose Camera...",
        "  Shortcuts...",
        "Updates",
        "  About...",
        "  Check for Updates",
        "  Automatically Chek for Updates [ ]",
        "  Automatically Install  Updates [ ]",
        "  Download  Pre-release [ ]",
        "Quit ^q",
    };
    EXPECT_EQ(printed(buildStatusMenu(settings, navigation)), expected);
}

// Three conditions act independently: a captured picture brings Save Latest Image, a second line
// brings Save OCR Result, and active navigation brings Dismiss Menu. Leaving navigation removes
// only the last of these, since the picture and the lines are still there to save.
TEST_F(StatusMenuTest, SaveAndDismissItemsAppearOnlyWhenThereIsSomethingToActOn) {
    struct Case {
        const char* situation;
        bool image;
        std::size_t lines;
        bool navigating;
        Strings topLevel;
    };
    const Case cases[] = {
        {"no scan yet", false, 0, false, {"Settings", "Updates", "Quit"}},
        {"a picture without text",
         true,
         0,
         false,
         {"Settings", "Save Latest Image", "Updates", "Quit"}},
        {"one line",
         true,
         1,
         true,
         {"Settings", "Save Latest Image", "Updates", "Dismiss Menu", "Quit"}},
        {"two lines",
         true,
         2,
         true,
         {"Settings", "Save Latest Image", "Save OCR Result...", "Updates", "Dismiss Menu",
          "Quit"}},
        {"two lines after Exit Navigation",
         true,
         2,
         false,
         {"Settings", "Save Latest Image", "Save OCR Result...", "Updates", "Quit"}},
    };
    // The navigation state is shared by all cases, so the loop sets all three fields each time and
    // nothing remains from the case before.
    for (const Case& c : cases) {
        navigation.capturedImage =
            c.image ? std::make_shared<const Image>(Image::blank(4, 4)) : nullptr;
        // The lines may be empty, as the menu depends on how many there are and not on their
        // content.
        navigation.lines.assign(c.lines, Line{});
        navigation.navigationActive = c.navigating;
        const MenuTree menu = buildStatusMenu(settings, navigation);
        EXPECT_EQ(topLevelTitles(menu), c.topLevel) << c.situation;
        // The index relies on the order checked just above: with a picture, the item for it
        // directly follows Settings.
        if (c.image) {
            EXPECT_EQ(menu[1].keyEquivalent, 's') << c.situation;
        }
        if (c.navigating) {
            // Dismiss Menu stands just before Quit, hence the second item from the end.
            EXPECT_EQ(menu[menu.size() - 2].keyEquivalent, 'z') << c.situation;
        }
    }
}

// Each build reads the store again: what another build or a hand edit stored is what shows.
TEST_F(StatusMenuTest, EveryBuildShowsTheStoredStates) {
    struct Case {
        const char* key;
        const char* title;
    };
    const Case cases[] = {
        {"targetWindow", "Target Window"},           {"autoScan", "Auto Scan"},
        {"detectObject", "Detect Objects"},          {"useLastPrompt", "Use Last Prompt"},
        {"positionReset", "Reset Position on Scan"}, {"positionalAudio", "Positional Audio"},
        {"launchOnBoot", "Launch on Login"},         {"preRelease", "Download  Pre-release"},
    };
    // Both values are stored in turn, so an item with a fixed mark, or one that reads another
    // item's key, can't pass.
    for (const Case& c : cases) {
        preferences.setBool(c.key, true);
        EXPECT_EQ(shownState(buildStatusMenu(settings, navigation), c.title), true) << c.key;
        preferences.setBool(c.key, false);
        EXPECT_EQ(shownState(buildStatusMenu(settings, navigation), c.title), false) << c.key;
    }
    for (int engine : {0, 1, 2}) {
        preferences.setInteger("engine", engine);
        const MenuTree menu = buildStatusMenu(settings, navigation);
        const std::vector<std::optional<bool>> marks = {
            shownState(menu, "GPT"), shownState(menu, "Ollama"), shownState(menu, "LlamaCpp")};
        // The mark must be present and must be on for the stored engine alone: with engine 1 the
        // three read off, on, off.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(marks[i], i == engine) << "engine " << engine;
    }
}

TEST_F(StatusMenuTest, TheRunOnlyChoicesShowTheirValueInMemory) {
    // Both values are the opposite of the initial ones. Building loads the settings, so they also
    // show that the load leaves run-only choices alone.
    settings.moveMouse = false;
    settings.logEnabled = true;
    const MenuTree menu = buildStatusMenu(settings, navigation);
    EXPECT_EQ(shownState(menu, "Move Mouse"), false);
    EXPECT_EQ(shownState(menu, "Log"), true);
}

// What choosing each check item does to the settings and to the store, from a store where
// every choice is off.
TEST_F(StatusMenuTest, EachToggleFlipsItsOwnSettingAndSavesEveryPersistedOne) {
    // field points to the member a title should flip. Where it is null no setting answers to the
    // title, and the toggle must report false.
    struct Case {
        const char* title;
        const char* storedKey;  // nothing: the choice lives for the run only, or elsewhere
        bool Settings::*field;
    };
    // Titles are written exactly as the menu shows them. The two automatic update items are check
    // items as well, but they have neither a field nor a stored key here.
    const Case cases[] = {
        {"Target Window", "targetWindow", &Settings::targetWindow},
        {"Auto Scan", "autoScan", &Settings::autoScan},
        {"Detect Objects", "detectObject", &Settings::detectObject},
        {"Use Last Prompt", "useLastPrompt", &Settings::useLastPrompt},
        {"Reset Position on Scan", "positionReset", &Settings::positionReset},
        {"Positional Audio", "positionalAudio", &Settings::positionalAudio},
        {"Launch on Login", "launchOnBoot", &Settings::launchOnBoot},
        {"Download  Pre-release", "preRelease", &Settings::preRelease},
        {"Move Mouse", nullptr, &Settings::moveMouse},
        {"Log", nullptr, &Settings::logEnabled},
        {"Speak While Answering", "speakWhileAnswering", &Settings::speakWhileAnswering},
        {"Automatically Chek for Updates", nullptr, nullptr},
        {"Automatically Install  Updates", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A new store and new settings for each case keep earlier flips out of the comparison and
        // start the count of commits at zero.
        fakes::MemoryPreferences store;
        Settings fresh{store, logger};
        // Needed for more than the lookup: building loads the empty store and turns the persisted
        // booleans off. Without it, the toggle would save initial values such as positionReset
        // being on.
        const MenuTree menu = buildStatusMenu(fresh, navigation);
        const std::optional<bool> before = shownState(menu, c.title);
        ASSERT_TRUE(before.has_value()) << c.title;

        // The current state goes in and its opposite is stored. The result says whether a setting
        // answered to the title; the save below is expected in either case.
        EXPECT_EQ(toggleSetting(fresh, c.title, *before), c.field != nullptr) << c.title;

        // All twelve persisted values are written, as loaded, but for the one flipped; a later
        // addition only once it is on.
        std::map<std::string, fakes::MemoryPreferences::Value, std::less<>> expected = {
            {"positionReset", false},
            {"positionalAudio", false},
            {"launchOnBoot", false},
            {"autoScan", false},
            {"detectObject", false},
            {"engine", std::int64_t{0}},
            {"useLastPrompt", false},
            {"targetWindow", false},
            {"preRelease", false},
            {"prompt", std::string(kDefaultPrompt)},
            {"systemPrompt", std::string(kDefaultSystemPrompt)},
            {"camera", std::string(kUnknownCamera)},
        };
        // For a title among the twelve this changes an existing entry. For Speak While Answering
        // it adds a thirteenth, because that key is written once the choice is on.
        if (c.storedKey) expected[c.storedKey] = !*before;
        EXPECT_EQ(store.values, expected) << c.title;
        EXPECT_EQ(store.commits, 1) << c.title;
        // Run-only choices leave no trace in the store, so they are checked on the object: Move
        // Mouse goes from true to false in its own case and stays true in the others.
        EXPECT_EQ(fresh.moveMouse, c.field == &Settings::moveMouse ? !*before : true) << c.title;
        EXPECT_EQ(fresh.logEnabled, c.field == &Settings::logEnabled ? !*before : false) << c.title;
    }
}

TEST_F(StatusMenuTest, ATitleNoSettingAnswersToChangesNothingButStillSaves) {
    // Quit is a real menu title but belongs to no setting. The save still happens, and as no menu
    // was built here, nothing was loaded before it.
    EXPECT_FALSE(toggleSetting(settings, "Quit", false));
    EXPECT_EQ(preferences.commits, 1);
    EXPECT_EQ(preferences.boolValue("positionReset"), true);  // the value before any load
}

}  // namespace
}  // namespace orlo
