/*
 * Chooses items of Orlo's menu, from the Settings key or the tray, and checks what each choice
 * stores, sends or says. The menu fake takes its choice from a queue, so the choice, and the
 * answer to any dialog it opens, must be queued before the key is pressed. The count of commits
 * shows whether a choice wrote to the preferences at all. Tables of cases build a new world for
 * each row, so one row's change cannot affect the next.
 */
#include <gtest/gtest.h>

#include "core/app/orlo_world.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;

struct SettingsMenuTest : ::testing::Test, testing_support::OrloWorld {
    // Presses "Settings" and chooses the item with the title (nothing: Escape).
    bool chooseFromSettingsKey(std::optional<std::string> title) {
        // The menu asks for its choice while the key press is being handled, so a choice queued
        // after the press would come too late.
        platform.menu.choices.push_back(std::move(title));
        return pressAndSettle("Settings");
    }
};

TEST_F(SettingsMenuTest, TheSettingsKeyPopsUpTheMenuBuiltFromTheStoreAtThatMoment) {
    start();
    platform.prefs.setBool("positionalAudio", true);  // stored after start, as by hand
    ASSERT_TRUE(chooseFromSettingsKey(std::nullopt));
    ASSERT_EQ(platform.menu.poppedUp.size(), 1u);
    // The last popped-up tree keeps the check marks as they were when it was built. Positional
    // audio is ticked although it was stored behind Orlo's back, and the GPT engine because the
    // fixture stores it.
    const MenuTree& shown = platform.menu.poppedUp.back();
    EXPECT_EQ(
        findMenuItem(shown, static_cast<MenuActionId>(StatusAction::positionalAudio))->checked,
        true);
    EXPECT_EQ(findMenuItem(shown, static_cast<MenuActionId>(StatusAction::engineGpt))->checked,
              true);
}

TEST_F(SettingsMenuTest, ChoicesChangeAndStoreTheSettingsTheyName) {
    struct Case {
        const char* title;
        std::function<bool(const fakes::FakePlatform&, Orlo&)> done;
    };
    // The expected values depend on the fixture: object detection starts as true and so turns
    // false, while positional audio is not stored and turns true.
    const Case cases[] = {
        {"Positional Audio", [](const fakes::FakePlatform& p,
                                Orlo&) { return p.prefs.boolValue("positionalAudio") == true; }},
        {"Detect Objects", [](const fakes::FakePlatform& p,
                              Orlo&) { return p.prefs.boolValue("detectObject") == false; }},
        {"Log", [](const fakes::FakePlatform& p,
                   Orlo& o) { return p.logWrittenToFile && o.settings().logEnabled; }},
        {"Move Mouse",
         [](const fakes::FakePlatform& p, Orlo& o) {
             // This choice changes the running settings only. No key is written, so the stored
             // preferences know nothing of it.
             return !o.settings().moveMouse && !p.prefs.hasKey("moveMouse");
         }},
        {"LlamaCpp",
         [](const fakes::FakePlatform& p, Orlo&) { return p.prefs.integerValue("engine") == 2; }},
        {"Quit", [](const fakes::FakePlatform& p, Orlo&) { return p.quitRequests == 1; }},
    };
    for (const Case& c : cases) {
        testing_support::OrloWorld world;
        world.start();
        world.platform.menu.choices.push_back(c.title);
        ASSERT_TRUE(world.pressAndSettle("Settings")) << c.title;
        EXPECT_TRUE(c.done(world.platform, world.orlo)) << c.title;
        // The choices in this table are silent: the greeting remains the only thing heard.
        EXPECT_EQ(world.platform.heard(), Strings{"Orlo Ready!"}) << c.title;
    }
}

TEST_F(SettingsMenuTest, ChoosingOllamaStoresItAndAsksTheServerForItsModels) {
    start();
    ASSERT_TRUE(chooseFromSettingsKey("Ollama"));
    EXPECT_EQ(platform.prefs.integerValue("engine"), 1);
    // Storing the engine and asking for the models belong to one choice, and the request goes out
    // without any further key.
    ASSERT_EQ(platform.network.sent.size(), 1u);
    EXPECT_NE(platform.network.request(0).url.find("/api/tags"), std::string::npos);
}

TEST_F(SettingsMenuTest, TheSystemPromptDialogStoresTheTextOnlyOnOk) {
    start();
    // The start may write preferences itself, so the count is taken after it and compared, instead
    // of being expected to be zero.
    const int commits = platform.prefs.commits;
    platform.alerts.answers.push_back({kAlertCancelled, "ignored"});
    ASSERT_TRUE(chooseFromSettingsKey("Set System Prompt..."));
    EXPECT_EQ(platform.prefs.commits, commits);
    EXPECT_NE(platform.prefs.stringValue("systemPrompt"), "ignored");
    platform.alerts.answers.push_back({kFirstButton, ""});
    ASSERT_TRUE(chooseFromSettingsKey("Set System Prompt..."));
    EXPECT_EQ(platform.prefs.stringValue("systemPrompt"), "");
    ASSERT_EQ(platform.alerts.shown.size(), 2u);
    // The first dialog was opened before any prompt had been stored, so its field shows the
    // default one. The cancelled text never reached the store.
    EXPECT_EQ(platform.alerts.shown[0].textField->text, kDefaultSystemPrompt);
}

TEST_F(SettingsMenuTest, EscapeChangesNothing) {
    start();
    const int commits = platform.prefs.commits;
    ASSERT_TRUE(chooseFromSettingsKey(std::nullopt));
    EXPECT_EQ(platform.prefs.commits, commits);
    EXPECT_EQ(platform.prefs.commits, commits);
    // Leaving the menu must not count as choosing an item, least of all the one that quits.
    EXPECT_EQ(platform.quitRequests, 0);
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

TEST_F(SettingsMenuTest, UpdatesItemsDriveTheUpdater) {
    start();
    EXPECT_TRUE(platform.network.sent.empty());  // no automatic check unless asked for
    ASSERT_TRUE(chooseFromSettingsKey("Check for Updates"));
    ASSERT_EQ(platform.network.sent.size(), 1u);
    EXPECT_EQ(platform.network.request(0).url, kReleaseFeed);
    EXPECT_TRUE(platform.log.contains("No pre-release."));
    // The reply carries an error in place of a status and body. The user asked for this check, so
    // its failure is spoken, with the error's own words after the colon.
    platform.network.respond(0, {HttpError{false, "Could not connect to the server."}, {}, ""});
    platform.settle();
    EXPECT_EQ(platform.heard().back(),
              "Could not check for updates: Could not connect to the server.");

    // The automatic choices are the updater's own, stored beside the settings.
    auto shownState = [this](StatusAction action) {
        // This reads the newest popped-up menu, whose ticks date from the moment it was opened. A
        // change made by a choice shows only after the menu has been opened again.
        return findMenuItem(platform.menu.poppedUp.back(), static_cast<MenuActionId>(action))
            ->checked;
    };
    for (const char* title : {"Automatically Chek for Updates", "Automatically Install  Updates"})
        ASSERT_TRUE(chooseFromSettingsKey(title)) << title;
    EXPECT_EQ(platform.prefs.boolValue(kAutomaticChecksKey), true);
    EXPECT_EQ(platform.prefs.boolValue(kAutomaticInstallKey), true);
    // The last menu was built before its own choice took effect. Opening a new one and leaving it
    // with Escape gives a tree with both ticks and changes nothing.
    ASSERT_TRUE(chooseFromSettingsKey(std::nullopt));
    EXPECT_EQ(shownState(StatusAction::autoCheckUpdates), true);
    EXPECT_EQ(shownState(StatusAction::autoInstallUpdates), true);

    // A feed address of the user's own is read at the next check.
    platform.prefs.setString("updateFeed", "https://mirror.test/feed.xml");
    ASSERT_TRUE(chooseFromSettingsKey("Check for Updates"));
    // The newest request is the one to look at, as the check of the usual feed was sent before it.
    // The address was changed after the start, so a value remembered from then would fail here.
    EXPECT_EQ(platform.network.sent.back()->request.url, "https://mirror.test/feed.xml");
}

TEST_F(SettingsMenuTest, WhileNavigatingDismissMenuOnlyClosesTheMenu) {
    start();
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    const int commits = platform.prefs.commits;
    ASSERT_TRUE(chooseFromSettingsKey("Dismiss Menu"));
    EXPECT_EQ(platform.prefs.commits, commits);
    // The menu's item must not be taken for the end of navigation: the result stays active and
    // Right still reads its first line.
    EXPECT_TRUE(orlo.navigation().navigationActive);
    EXPECT_TRUE(pressAndSettle("Right")) << "the navigation keys are still Orlo's";
    EXPECT_EQ(lastHeard(), "Hello");
}

// The popped-up menu runs an event loop of its own, like a dialog: keys pressed meanwhile
// must not run inside it.
TEST_F(SettingsMenuTest, KeysPressedWhileTheMenuIsOpenAreDropped) {
    start();
    // Both presses happen inside the menu's event loop. If the Settings press were run there, it
    // would open a second menu, which would call this again.
    platform.menu.whileOpen = [&](const MenuTree&) {
        press("OCR Window");
        press("Settings");
    };
    ASSERT_TRUE(chooseFromSettingsKey(std::nullopt));
    EXPECT_EQ(platform.menu.poppedUp.size(), 1u);
    EXPECT_TRUE(platform.screenCapture.requested.empty());
    // A dropped key is not spoken but leaves a line in the log that names the shortcut and the
    // reason.
    EXPECT_TRUE(platform.log.contains("OCR Window ignored: one of Orlo's dialogs is open"));
}

TEST_F(SettingsMenuTest, TheTrayMenuIsBuiltAtEachOpeningAndItsChoiceWaitsForARunningScan) {
    start();
    platform.prefs.setBool("targetWindow", true);
    EXPECT_EQ(findMenuItem(platform.menu.openTray(),
                           static_cast<MenuActionId>(StatusAction::targetWindow))
                  ->checked,
              true);
    // The option is switched off again so that the scan below starts at once and does not open the
    // window choice.
    platform.prefs.setBool("targetWindow", false);

    press("OCR Window");
    platform.main.drain();  // the scan now reads its picture
    // The tray accepts the choice while the scan is still reading, but carrying it out has to
    // wait. The option is therefore still true here, and becomes false only after settle() has
    // finished the scan.
    ASSERT_TRUE(platform.menu.chooseInTray("Use Last Prompt"));
    EXPECT_EQ(platform.prefs.boolValue("useLastPrompt"), true) << "nothing changed yet";
    platform.settle();
    EXPECT_EQ(platform.prefs.boolValue("useLastPrompt"), false);
    EXPECT_EQ(timesHeard("Finished scanning Gedit, Notes"), 1u);
}

TEST_F(SettingsMenuTest, WithoutATrayOrloSaysOnceHowToReachTheMenu) {
    struct Case {
        const char* shortcuts;  // the user's stored list, or nothing for the defaults
        const char* heard;
    };
    // The sentence is built from the shortcut in force, not from fixed words. With the stored
    // list, "⌃⌘m" is said as Control Super M.
    const Case cases[] = {
        {nullptr, "No tray icon on this desktop. Press Control Alt Shift S for the Orlo menu."},
        {R"([{"name":"Settings","key":46,"modifiers":4352,"keyName":"⌃⌘m"}])",
         "No tray icon on this desktop. Press Control Super M for the Orlo menu."},
    };
    for (const Case& c : cases) {
        testing_support::OrloWorld world;
        // The notice belongs to the start, so both the absent tray and the stored shortcuts must
        // be set before it.
        world.platform.menu.hasTray = false;
        if (c.shortcuts) {
            const std::string json = c.shortcuts;
            world.platform.prefs.setData(kUserShortcutsKey,
                                         std::vector<std::uint8_t>(json.begin(), json.end()));
        }
        world.start();
        EXPECT_EQ(world.platform.heard(), (Strings{"Orlo Ready!", c.heard}));
    }
}

// The desktop queues a tray choice before running it, so it may arrive after Orlo has gone.
TEST(SettingsMenuLifetime, ATrayChoiceHandedOverAfterOrloHasGoneIsDropped) {
    fakes::FakePlatform platform;
    auto orlo = std::make_unique<Orlo>(platform);
    orlo->start();
    platform.settle();
    // The copy keeps the tray's callbacks after Orlo has taken its menu away, just as a choice
    // already queued by the desktop would.
    const TrayMenu installed = platform.menu.tray;
    // The action is looked up while Orlo still exists, because building the menu reads its state.
    const auto action = fakes::ScriptedMenus::actionTitled(installed.build(), "Positional Audio");
    ASSERT_TRUE(action);
    orlo.reset();
    EXPECT_FALSE(platform.menu.tray.build) << "the tray keeps no menu of the Orlo gone";
    const int commits = platform.prefs.commits;
    // The callback runs after its Orlo has been destroyed, so it must notice this by itself and
    // not touch the object.
    installed.chosen(*action);
    platform.settle();
    EXPECT_EQ(platform.prefs.commits, commits);
    // The key may be missing or hold false, and both are right. hasKey() is asked first so that an
    // absent value is not dereferenced.
    EXPECT_FALSE(platform.prefs.hasKey("positionalAudio") &&
                 *platform.prefs.boolValue("positionalAudio"));
}

// The services' texts are edited in a dialog prefilled with the value in use; an empty field
// brings the usual value back, and a text that is no web address changes nothing.
TEST_F(SettingsMenuTest, ServiceAddressesAndModelAreEditedInTheirDialogs) {
    struct Case {
        const char* title;
        const char* key;
        std::string typed;
        std::optional<std::string> stored;
    };
    // Spaces around the text are removed, but a slash at the end is kept. An address without http
    // or https in front is refused, and then nothing is stored under its key.
    const std::vector<Case> cases = {
        {"Ollama Address...", "ollamaAddress", " http://192.168.1.20:11434 ",
         "http://192.168.1.20:11434"},
        {"LlamaCpp Address...", "llamaCppAddress", "https://gpu.local:8443/",
         "https://gpu.local:8443/"},
        {"OpenAI Endpoint...", "openAIEndpoint", "http://127.0.0.1:1234/v1/chat/completions",
         "http://127.0.0.1:1234/v1/chat/completions"},
        {"OpenAI Model...", "openAIModel", "gpt-4.1-mini", "gpt-4.1-mini"},
        {"Ollama Address...", "ollamaAddress", "192.168.1.20:11434", std::nullopt},
        {"LlamaCpp Address...", "llamaCppAddress", "ftp://x", std::nullopt},
        {"OpenAI Model...", "openAIModel", "", std::nullopt},  // the usual one, never stored
    };
    for (const Case& c : cases) {
        // The rows share the same checks, so a failure needs the title and the typed text to show
        // which row it came from.
        SCOPED_TRACE(c.title + std::string(" ") + c.typed);
        testing_support::OrloWorld world;
        world.start();
        world.platform.alerts.answers.push_back({kFirstButton, c.typed});
        world.platform.menu.choices.push_back(c.title);
        ASSERT_TRUE(world.pressAndSettle("Settings"));
        ASSERT_EQ(world.platform.alerts.shown.size(), 1u);
        // The dialog's message is the item's title without the three dots: the 17 characters of
        // "Ollama Address..." become the 14 of "Ollama Address".
        EXPECT_EQ(world.platform.alerts.shown[0].message,
                  std::string(c.title).substr(0, std::string(c.title).size() - 3));
        EXPECT_EQ(world.platform.prefs.stringValue(c.key), c.stored);
    }
}

}  // namespace
}  // namespace orlo
