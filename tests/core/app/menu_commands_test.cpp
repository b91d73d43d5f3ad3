// The status menu's commands beyond the plain toggles: launch at login, Auto Scan, saving,
// the sound output chooser and About, in the whole Orlo on the fake desktop.

#include <gtest/gtest.h>

#include "core/app/orlo_world.hpp"
#include "core/scan/auto_scan.hpp"
#include "core/scan/result_saving.hpp"
#include "core/settings/launch_at_login.hpp"
#include "core/settings/menu_dialogs.hpp"
#include "orlo/version.hpp"

namespace orlo {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Runs the whole program on fakes and drives it as a user would, through the "Settings" command
// and the titles in its menu.
struct MenuCommandsTest : ::testing::Test, testing_support::OrloWorld {
    // Presses "Settings" and chooses the item with the title.
    bool choose(const std::string& title) {
        // The choice is laid down beforehand because the menu is answered while the key press is
        // being handled.
        platform.menu.choices.push_back(title);
        return pressAndSettle("Settings");
    }
    // Opens the menu and closes it without a choice, so looking at an item changes nothing. The
    // result is null if the menu does not offer the action, and otherwise points into the menu
    // recorded last.
    const MenuItem* shown(StatusAction action) {
        platform.menu.choices.push_back(std::nullopt);
        pressAndSettle("Settings");
        return findMenuItem(platform.menu.poppedUp.back(), static_cast<MenuActionId>(action));
    }
    std::size_t scans() const { return platform.screenCapture.requested.size(); }
};

// ---- Launch on Login

TEST_F(MenuCommandsTest, TheFirstStartPutsTheLoginEntryInPlaceAndShowsItOn) {
    start();
    EXPECT_TRUE(platform.login.folderPresent);
    EXPECT_TRUE(platform.login.entryPresent);
    EXPECT_EQ(platform.prefs.boolValue("launchOnBoot"), true);
    EXPECT_EQ(shown(StatusAction::launchOnLogin)->checked, true);
    // The entry is put in place silently: the user hears the usual greeting and nothing else.
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

TEST(LaunchAtLoginStart, OnlyAFirstStartWithoutAnEntryInstallsOne) {
    struct Case {
        std::optional<bool> stored;  // nothing: never stored, as after installation
        bool entry;
        int installs;
        bool settingAfter;
    };
    // What is stored has three states, and "never stored" is not the same as "off": with no entry
    // present, the first installs one and the second does not. Once a choice is stored, the start
    // neither adds nor removes an entry, even where the two disagree.
    const Case cases[] = {
        {std::nullopt, false, 1, true},
        {std::nullopt, true, 0, false},  // the user's own entry is left alone
        {false, false, 0, false},        // turned off by the user: stays off
        {false, true, 0, false},
        {true, true, 0, true},
        {true, false, 0, true},  // removed by hand: not put back
    };
    for (const Case& c : cases) {
        testing_support::OrloWorld world;
        // The preference is left out altogether for an empty value; writing false would turn a
        // first start into a user's refusal.
        if (c.stored) world.platform.prefs.setBool("launchOnBoot", *c.stored);
        world.platform.login.entryPresent = c.entry;
        world.start();
        const std::string label = (c.stored ? (*c.stored ? "on" : "off") : std::string("absent")) +
                                  (c.entry ? ", entry" : ", no entry");
        EXPECT_TRUE(world.platform.login.folderPresent) << label;
        EXPECT_EQ(world.platform.login.installs, c.installs) << label;
        EXPECT_EQ(world.platform.login.removals, 0) << label;
        EXPECT_EQ(world.orlo.settings().launchOnBoot, c.settingAfter) << label;
        // An absent preference counts as off here, so the check holds whether or not the start
        // writes one.
        EXPECT_EQ(world.platform.prefs.boolValue("launchOnBoot").value_or(false), c.settingAfter)
            << label;
    }
}

TEST_F(MenuCommandsTest, AFailedFirstInstallIsLoggedKeepsTheSettingOffAndOrloStarts) {
    // Both steps fail and both are logged, so a folder that could not be made does not keep the
    // installation from being tried. Neither failure is spoken at startup.
    platform.login.folderFailure = "Permission denied";
    platform.login.installFailure = "Read-only file system";
    start();
    EXPECT_FALSE(orlo.settings().launchOnBoot);
    EXPECT_FALSE(platform.prefs.boolValue("launchOnBoot").value_or(false));
    EXPECT_TRUE(platform.log.contains(std::string(kLaunchFolderFailed) + "Permission denied"));
    EXPECT_TRUE(platform.log.contains(std::string(kLaunchInstallFailed) + "Read-only file system"));
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

TEST_F(MenuCommandsTest, TurningLaunchOnLoginOffRemovesTheEntryAndOnPutsItBack) {
    start();
    ASSERT_TRUE(choose("Launch on Login"));
    EXPECT_FALSE(platform.login.entryPresent);
    EXPECT_EQ(platform.prefs.boolValue("launchOnBoot"), false);
    ASSERT_TRUE(choose("Launch on Login"));
    EXPECT_TRUE(platform.login.entryPresent);
    EXPECT_EQ(platform.prefs.boolValue("launchOnBoot"), true);
    // The other toggles leave the entry alone.
    const int installs = platform.login.installs;
    ASSERT_TRUE(choose("Log"));
    ASSERT_TRUE(choose("Positional Audio"));
    EXPECT_EQ(platform.login.installs, installs);
    EXPECT_EQ(platform.login.removals, 1);
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

TEST_F(MenuCommandsTest, AnEntryThatCannotBeChangedIsSaidAndTheSettingFollowsTheEntry) {
    start();
    platform.login.removeFailure = "Permission denied";
    // The user asked for "off", but the entry could not be removed and would still start the
    // program. The setting therefore goes back to on, so the menu shows what will really happen at
    // login.
    ASSERT_TRUE(choose("Launch on Login"));
    EXPECT_EQ(lastHeard(), std::string(kLaunchRemoveFailed) + "Permission denied");
    EXPECT_TRUE(platform.login.entryPresent);
    EXPECT_EQ(platform.prefs.boolValue("launchOnBoot"), true);
    EXPECT_EQ(shown(StatusAction::launchOnLogin)->checked, true);

    platform.login.removeFailure.reset();
    // This time the removal works and the setting is off. The next choice tries to turn it on, the
    // install fails, and so it stays off.
    ASSERT_TRUE(choose("Launch on Login"));
    platform.login.installFailure = "No space left on device";
    ASSERT_TRUE(choose("Launch on Login"));
    EXPECT_EQ(lastHeard(), std::string(kLaunchInstallFailed) + "No space left on device");
    EXPECT_TRUE(
        platform.log.contains(std::string(kLaunchInstallFailed) + "No space left on device"));
    EXPECT_FALSE(platform.login.entryPresent);
    EXPECT_EQ(platform.prefs.boolValue("launchOnBoot"), false);
}

// ---- Auto Scan

struct AutoScanTest : MenuCommandsTest {
    // Started with "Auto Scan" stored on and a scan of the front window done.
    void startNavigating() {
        // Stored before the start, so that the watch for clicks is set up by the start itself and
        // not by the menu.
        platform.prefs.setBool("autoScan", true);
        start();
        ASSERT_TRUE(pressAndSettle("OCR Window"));
        ASSERT_TRUE(orlo.navigation().navigationActive);
    }
};

TEST_F(AutoScanTest, AClickWhileNavigatingScansTheTargetAgainHalfASecondLater) {
    startNavigating();
    const std::size_t before = scans();
    // Taken as a baseline, because the scan that began the navigation has been announced already.
    const std::size_t finished = timesHeard("Finished scanning Gedit, Notes");
    platform.mouseClicks.click();
    platform.settle();
    EXPECT_TRUE(platform.log.contains(kLeftClickDetected));
    // One millisecond before the delay is over there is no scan yet; the next millisecond brings
    // it. Settling after each advance lets a scan that was due run to its end before it is
    // counted.
    platform.main.advance(kAutoScanDelay - 1ms);
    platform.settle();
    EXPECT_EQ(scans(), before);
    platform.main.advance(1ms);
    platform.settle();
    EXPECT_EQ(scans(), before + 1);
    EXPECT_EQ(timesHeard("Finished scanning Gedit, Notes"), finished + 1);
}

TEST_F(AutoScanTest, ClicksInQuickSuccessionGiveOneScanAfterTheLast) {
    startNavigating();
    const std::size_t before = scans();
    platform.mouseClicks.click();
    platform.main.advance(300ms);
    platform.mouseClicks.click();
    platform.main.advance(300ms);
    platform.settle();
    // 600 ms have passed since the first click, so its own scan would have come at 500 ms. The
    // second click at 300 ms moved it to 800 ms, which the last advance reaches.
    EXPECT_EQ(scans(), before) << "the second click starts the half second again";
    platform.main.advance(200ms);
    platform.settle();
    EXPECT_EQ(scans(), before + 1);
    // Both clicks are logged although they share one scan.
    EXPECT_EQ(platform.log.count(kLeftClickDetected), 2u);
}

TEST_F(AutoScanTest, ClicksOutsideNavigationAreOnlyLogged) {
    startNavigating();
    ASSERT_TRUE(pressAndSettle("Exit Navigation"));
    const std::size_t before = scans();
    platform.mouseClicks.click();
    // Twice the delay, so a scan that was wrongly planned would have shown up by now.
    platform.main.advance(1s);
    platform.settle();
    EXPECT_TRUE(platform.log.contains(kLeftClickDetected));
    EXPECT_EQ(scans(), before);

    // Left between the click and its scan: no scan either.
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    // Counted anew after the second scan of the window, which is not one that a click caused.
    const std::size_t again = scans();
    platform.mouseClicks.click();
    // The click came during navigation, so its scan is already planned. Leaving must cancel it, or
    // it must find on running that navigation is over.
    ASSERT_TRUE(pressAndSettle("Exit Navigation"));
    platform.main.advance(1s);
    platform.settle();
    EXPECT_EQ(scans(), again);
}

TEST_F(AutoScanTest, OneWatchHoweverOftenTheMenuOpensAndNoneOnceTurnedOffOrAtQuit) {
    startNavigating();
    EXPECT_EQ(platform.mouseClicks.started, 1);
    // Opening the menu must not start a second watch: with two of them one click would be handled
    // twice. The number started and the number still running are both checked, since a restart
    // would leave the second at 1.
    for (int i = 0; i < 3; ++i) shown(StatusAction::autoScan);
    platform.menu.openTray();
    EXPECT_EQ(platform.mouseClicks.started, 1);
    EXPECT_EQ(platform.mouseClicks.watching(), 1);

    ASSERT_TRUE(choose("Auto Scan"));
    EXPECT_EQ(platform.prefs.boolValue("autoScan"), false);
    EXPECT_EQ(platform.mouseClicks.watching(), 0);
    const std::size_t before = scans();
    const std::size_t logged = platform.log.count(kLeftClickDetected);
    // With the watch gone a click is not even logged, unlike one made outside navigation while
    // Auto Scan is on.
    platform.mouseClicks.click();
    platform.main.advance(1s);
    platform.settle();
    EXPECT_EQ(scans(), before);
    EXPECT_EQ(platform.log.count(kLeftClickDetected), logged);

    ASSERT_TRUE(choose("Auto Scan"));
    EXPECT_EQ(platform.prefs.boolValue("autoScan"), true);
    EXPECT_EQ(platform.mouseClicks.watching(), 1);
    ASSERT_TRUE(choose("Quit"));
    EXPECT_EQ(platform.quitRequests, 1);
    // Quitting has to end the watch as turning the setting off does, although the setting itself
    // is on at this point.
    EXPECT_EQ(platform.mouseClicks.watching(), 0);
}

TEST_F(AutoScanTest, ADesktopThatRefusesClicksIsLoggedAndTheSettingStays) {
    // Set before the start, when the watch is asked for. The refusal must not switch the stored
    // setting off, so the choice is kept for a later start.
    platform.mouseClicks.refuse = true;
    startNavigating();
    EXPECT_TRUE(platform.log.contains("Auto Scan cannot see the mouse clicks on this desktop."));
    EXPECT_EQ(platform.prefs.boolValue("autoScan"), true);
}

// ---- Saving

Observation word(std::string text) {
    Observation observation;
    observation.value = std::move(text);
    return observation;
}

TEST(ResultText, EachLineItsWordsJoinedByBlanksAndEndedByALineFeed) {
    // No words are dropped: an empty line still gives its line feed, and an empty word still gets
    // the blank before it, so "a b" and an empty word become "a b " with a blank at the end.
    // Letters beyond ASCII pass through unchanged.
    const std::pair<std::vector<Line>, std::string> cases[] = {
        {{}, ""},
        {{{word("Hello"), word("world")}, {word("Bye")}}, "Hello world\nBye\n"},
        {{{word("Grüße")}, {}, {word("a b"), word("")}}, "Grüße\n\na b \n"},
    };
    for (const auto& [lines, text] : cases) EXPECT_EQ(resultText(lines), text);
}

TEST_F(MenuCommandsTest, SaveOcrResultWritesTheResultAsTextToTheFileChosen) {
    start();
    // Without a result the item is missing from the menu, so null is expected here.
    EXPECT_EQ(shown(StatusAction::saveOcrResult), nullptr) << "nothing to save yet";
    // The lines are set directly, which spares a scan and makes the expected text exact.
    orlo.navigation().lines = {{word("Hello"), word("world")}, {word("Bye")}};
    platform.alerts.saveAnswers.push_back("/home/u/result.txt");
    const int returns = platform.alerts.focusReturns;
    ASSERT_TRUE(choose("Save OCR Result..."));
    ASSERT_EQ(platform.alerts.savesShown.size(), 1u);
    EXPECT_EQ(platform.alerts.savesShown[0].extension, "txt");
    EXPECT_EQ(platform.alerts.savesShown[0].defaultName, "");
    EXPECT_EQ(platform.written.texts.at("/home/u/result.txt"), "Hello world\nBye\n");
    // A dialog takes the focus from the window the user was in, so it has to be given back once
    // the file is chosen.
    EXPECT_GT(platform.alerts.focusReturns, returns);
    // A save that works is silent; speech is kept for failures.
    EXPECT_EQ(platform.heard(), Strings{"Orlo Ready!"});
}

TEST_F(MenuCommandsTest, SaveLatestImageSavesThePictureOfTheCommandAsPng) {
    start();
    ASSERT_TRUE(pressAndSettle("OCR Window"));
    // Holding the picture by its shared pointer keeps it alive after the navigation gets another
    // one, so the saved pixels can be compared with it.
    const auto captured = orlo.navigation().capturedImage;
    ASSERT_TRUE(captured);
    platform.alerts.saveAnswers.push_back("/home/u/shot.png");
    // A new picture while the dialog is open does not change what is saved.
    platform.alerts.whileSaveOpen = [&](const SaveDialogSpec&) {
        orlo.navigation().capturedImage = std::make_shared<const Image>(Image::blank(3, 3));
    };
    ASSERT_TRUE(choose("Save Latest Image"));
    ASSERT_EQ(platform.alerts.savesShown.size(), 1u);
    const SaveDialogSpec& dialog = platform.alerts.savesShown[0];
    EXPECT_EQ(dialog.title, "Save Your File");
    EXPECT_EQ(dialog.message, "Choose a destination and save your file.");
    EXPECT_EQ(dialog.extension, "png");
    // The suggested name comes from the application whose window was scanned.
    EXPECT_EQ(dialog.defaultName, "Gedit.png");
    const Image& saved = platform.written.images.at("/home/u/shot.png");
    EXPECT_EQ(saved.width, captured->width);
    EXPECT_EQ(saved.pixels, captured->pixels);
}

TEST_F(MenuCommandsTest, ASaveThatFailsIsSaidAndLoggedAndACancelWritesNothing) {
    start();
    orlo.navigation().lines = {{word("Hello")}, {word("Bye")}};
    ASSERT_TRUE(choose("Save OCR Result..."));  // cancelled: the script has no file
    EXPECT_TRUE(platform.written.texts.empty());

    platform.written.failure = "Permission denied";
    platform.alerts.saveAnswers.push_back("/srv/locked/result.txt");
    ASSERT_TRUE(choose("Save OCR Result..."));
    // The user hears the bare file name, which is short to listen to, while the log holds the full
    // path for tracing the fault.
    EXPECT_EQ(lastHeard(), "Could not save result.txt: Permission denied");
    EXPECT_TRUE(platform.log.contains("Could not save /srv/locked/result.txt: Permission denied"));
    EXPECT_TRUE(platform.written.texts.empty());
}

TEST_F(MenuCommandsTest, KeysPressedWhileTheSaveDialogIsOpenAreDropped) {
    start();
    orlo.navigation().lines = {{word("Hello")}, {word("Bye")}};
    // The key is pressed from inside the dialog, while the menu command is still running. A scan
    // begun there could replace the result that is being saved, so the command is refused and the
    // refusal logged.
    platform.alerts.whileSaveOpen = [&](const SaveDialogSpec&) { press("OCR Window"); };
    ASSERT_TRUE(choose("Save OCR Result..."));
    EXPECT_TRUE(platform.screenCapture.requested.empty());
    EXPECT_TRUE(platform.log.contains("OCR Window ignored: one of Orlo's dialogs is open"));
}

// ---- Sound output and About

TEST_F(MenuCommandsTest, SoundOutputOffersTheDevicesAndSwitchesThePlayerToTheOneChosen) {
    platform.audio.devices = {{"Built-in Audio", true}, {"USB Headset", false}};
    start();
    // The buttons follow the order of the devices, so the first button plus one is the second
    // device, "USB Headset".
    platform.alerts.answers.push_back({kFirstButton + 1, ""});
    ASSERT_TRUE(choose("Sound Output..."));
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    const AlertSpec& alert = platform.alerts.shown[0];
    EXPECT_EQ(alert.message, "Sound Output");
    EXPECT_EQ(alert.informativeText, "Choose an Output for positional audio feedback.");
    EXPECT_EQ(alert.buttons, (Strings{"Built-in Audio", "USB Headset"}));
    Strings calls = platform.audio.calls();
    // The neighbours of this call matter as well: the player is stopped directly before the device
    // changes and started directly after it.
    const auto chosen = std::find(calls.begin(), calls.end(), "setDevice USB Headset");
    ASSERT_NE(chosen, calls.end());
    EXPECT_EQ(*(chosen - 1), "stop");
    ASSERT_NE(chosen + 1, calls.end());
    EXPECT_EQ(*(chosen + 1), "start");
    // The device chosen is not written to the preferences.
    EXPECT_FALSE(platform.prefs.hasKey("soundOutput"));

    // Escape, or an answer past the list, changes nothing.
    for (int answer : {kAlertCancelled, kFirstButton + 2}) {
        const std::size_t before = platform.audio.calls().size();
        platform.alerts.answers.push_back({answer, ""});
        ASSERT_TRUE(choose("Sound Output..."));
        calls = platform.audio.calls();
        // Looks just at the calls this round added. Asking for the list of devices is allowed, but
        // a stop, a switch or a start would interrupt the sound for no change.
        for (std::size_t i = before; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], "outputDevices") << answer;
    }
}

TEST_F(MenuCommandsTest, AboutShowsTheVersionAndGivesTheFocusBack) {
    start();
    const int returns = platform.alerts.focusReturns;
    ASSERT_TRUE(choose("About..."));
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].message, "About Orlo");
    EXPECT_EQ(platform.alerts.shown[0].informativeText, std::string("v") + kVersion);
    // Exactly one return for one dialog, counted from the state before it opened.
    EXPECT_EQ(platform.alerts.focusReturns, returns + 1);
}

}  // namespace
}  // namespace orlo
