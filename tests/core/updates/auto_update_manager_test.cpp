/*
 * Runs the update manager, posing as version 0.1.0, against fakes, from the feed check to the
 * hand-over to the installer. A check sends an HTTP request, the test answers it, and the scripted
 * reader returns a prepared release list whatever the document says. A suitable release leads to a
 * notification or a dialog, and then to a second request for the package, which must match the
 * announced size and signature before the installer sees it. Feed and download requests share one
 * numbered list, so the tests address them by sending order. After answering, the helpers drain
 * the main-thread queue so that the results can be checked.
 */
#include "core/updates/auto_update_manager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/support/base64.hpp"
#include "fakes/fake_updates.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/scripted_dialogs.hpp"
#include "fakes/scripted_http_client.hpp"

namespace orlo {
namespace {

// Goes both into the signature fake and into the manager, so the two agree unless a test builds
// its own pair, as AnotherKeysSignatureIsRefused does.
constexpr Ed25519PublicKey kTestKey = {1, 2, 3};
// Fifty bytes long. Entries made by release() announce this length and a signature over these
// bytes by default, so serving anything else has to end in a refusal.
const std::string kPackage = "!<arch>\ndebian-binary   a Debian package of 0.2.0\n";

// The signature comes from the same fake that later checks it, so a matching pair needs no real
// key. Base64 is the form in which a feed entry carries it.
std::string signatureOf(const std::string& contents) {
    return base64Encode(fakes::ReversingSignatureCheck::signatureOf(contents));
}

// Size and signature are both computed from `contents`, so an entry made with the defaults fits a
// download of kPackage. An empty channel marks a release that is offered without the pre-release
// setting.
Release release(std::string version, std::string channel = "",
                std::string url = "https://updates.test/orlo_0.2.0_amd64.deb",
                std::string contents = kPackage) {
    return Release{std::move(version), std::move(channel), std::move(url), contents.size(),
                   signatureOf(contents)};
}

// Binary mode keeps the bytes as they are on disk, so that they can be compared with kPackage
// without any newline translation.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The updater of version 0.1.0 on fakes: the test answers the feed and the download, and reads
// back what was announced, shown, said, checked and handed to the installer.
class Updater : public ::testing::Test {
  public:
    // This body runs after the members are built, so `updates` already exists when the feed
    // address is set, and the manager has to pick the address up from the settings later. The
    // folder is cleared first because an aborted run may have left files that
    // folderHoldsAnything() would count.
    Updater() {
        std::filesystem::remove_all(folder);
        settings.updateFeed = "https://updates.test/appcast.xml";
    }
    ~Updater() override { std::filesystem::remove_all(folder); }

    // Answers the feed request `index` with a document the reader turns into `releases`.
    void answerFeed(std::size_t index, std::vector<Release> releases) {
        // The scripted result must be in place before the response is completed, because the
        // reader may be asked for it as soon as the request ends.
        feeds.feed = ReleaseFeed{std::move(releases), {}, std::nullopt};
        ASSERT_TRUE(http.feed(index, "<rss/>"));
        ASSERT_TRUE(http.respond(index, HttpResult{std::nullopt, 200, ""}));
        main.drain();
    }
    // Streams `contents` as the answer of the download request `index`.
    void answerDownload(std::size_t index, const std::string& contents, int status = 200) {
        // A successful body arrives in pieces through feed(), while the text of an error status
        // travels in the result itself. The return value of feed() is ignored because a download
        // that is too long may be cut off.
        if (status == 200) http.feed(index, contents);
        http.respond(index, HttpResult{std::nullopt, status, status == 200 ? "" : contents});
        main.drain();
    }
    // Leaves the dialog without a queued answer, and the install tests show that the download then
    // starts. The count must be exactly one, so a test that calls this repeatedly has to clear
    // `dialogs.shown` in between.
    void userChecksAndInstalls(const Release& offered) {
        updates.checkForUpdates();
        answerFeed(http.sent.size() - 1, {offered});
        ASSERT_EQ(dialogs.shown.size(), 1u);
    }
    // A folder that was never created and one that was emptied both count as holding nothing, so a
    // refusal before the download and a refusal after it can be checked alike.
    bool folderHoldsAnything() const {
        return std::filesystem::exists(folder) && !std::filesystem::is_empty(folder);
    }

    // Named after the running test, so tests running side by side do not delete each other's
    // files. It is declared first because `installer` is built from it, and members are
    // initialised in declaration order.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("orlo-update-test-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::QueueMainThread main;
    fakes::ScriptedHttpClient http;
    fakes::ScriptedFeedReader feeds;
    fakes::ReversingSignatureCheck signatures{kTestKey};
    fakes::RecordingNotifications notices;
    fakes::RecordingInstaller installer{folder};
    fakes::ScriptedDialogs dialogs;
    fakes::RecordingSpeech speech;
    fakes::RecordingLogger log;
    fakes::MemoryPreferences prefs;
    Settings settings{prefs, log};
    int idleRuns = 0;
    // Declared last because it is built from the members above. It is therefore also destroyed
    // first, while the fakes it works with still exist.
    AutoUpdateManager updates{{main, http, feeds, signatures, notices, installer, dialogs,
                               [this](std::function<void()> task) {
                                   // Stands in for waiting until no command is running: the task
                                   // runs at once, and the counter shows how often the manager
                                   // asked to wait.
                                   ++idleRuns;
                                   task();
                               },
                               speech, log, settings, prefs, kTestKey, "0.1.0"}};
};

TEST_F(Updater, ScheduledCheckAnnouncesANewerReleaseAndItsClickOpensTheDialog) {
    // Switched on before start(), so the first request goes out at once. The daily test starts
    // with the setting off and sees no request.
    updates.setAutomaticallyChecks(true);
    updates.start();
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.request(0).url, "https://updates.test/appcast.xml");
    EXPECT_TRUE(log.contains("No pre-release."));
    // The newest release is placed in the middle, so taking the first, the last or merely any
    // newer entry would fail. 0.0.9 is older than the running 0.1.0, and 0.1.5 is newer but not
    // the newest.
    answerFeed(0, {release("0.0.9"), release("0.2.0"), release("0.1.5")});

    ASSERT_EQ(notices.posted.size(), 1u);
    EXPECT_EQ(notices.posted[0]->spec.title, "A new update is available");
    EXPECT_EQ(notices.posted[0]->spec.body, "Version 0.2.0 is now available");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(speech.spoken().empty());  // a scheduled check only notifies

    dialogs.answers.push_back({kFirstButton + 1, ""});  // "Later"
    ASSERT_TRUE(notices.click(0));
    ASSERT_EQ(http.sent.size(), 2u);  // the click checks again, as the user
    answerFeed(1, {release("0.2.0")});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, "A new update is available");
    EXPECT_EQ(dialogs.shown[0].informativeText, "Version 0.2.0 is now available");
    EXPECT_EQ(dialogs.shown[0].buttons, (std::vector<std::string>{"Install", "Later"}));
    EXPECT_TRUE(notices.posted[0]->withdrawn);
    EXPECT_EQ(idleRuns, 2);           // the click and the dialog both waited for idle commands
    EXPECT_EQ(http.sent.size(), 2u);  // "Later" downloads nothing
}

TEST_F(Updater, ChecksAtStartOnlyWhenAutomaticAndThenDaily) {
    updates.start();
    main.advance(kCheckInterval);
    EXPECT_TRUE(http.sent.empty());  // automatic checks are off by default
    updates.setAutomaticallyChecks(true);
    // Switching the setting on sends nothing by itself. The request comes a full interval later,
    // which the test pins down to the minute.
    main.advance(kCheckInterval - std::chrono::minutes(1));
    EXPECT_TRUE(http.sent.empty());
    main.advance(std::chrono::minutes(1));
    ASSERT_EQ(http.sent.size(), 1u);
    // An empty feed ends the scheduled check without a word, and the next one still follows after
    // another interval.
    answerFeed(0, {});
    main.advance(kCheckInterval);
    EXPECT_EQ(http.sent.size(), 2u);
    EXPECT_TRUE(speech.spoken().empty());
}

TEST_F(Updater, PreReleasesOnlyWithDownloadPreRelease) {
    // 0.1.0 equals the running version, so without pre-releases nothing is left to offer. With
    // them, 0.3.0~rc1 wins although 0.4.0 is higher, because the "nightly" channel is not accepted
    // in either round.
    const std::vector<Release> feed = {release("0.1.0"), release("0.3.0~rc1", "pre"),
                                       release("0.4.0", "nightly")};
    for (const bool preRelease : {false, true}) {
        settings.preRelease = preRelease;
        dialogs.shown.clear();
        updates.checkForUpdates();
        EXPECT_EQ(log.messages().back(), preRelease ? "Download pre-release." : "No pre-release.");
        // The first round shows no dialog and so does not need its answer. Both rounds queue the
        // same "Later", so it makes no difference which of the two the second round takes.
        dialogs.answers.push_back({kFirstButton + 1, ""});
        answerFeed(http.sent.size() - 1, feed);
        if (preRelease) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].informativeText, "Version 0.3.0~rc1 is now available");
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(speech.spoken().back(), "Orlo 0.1.0 is up to date.");
        }
    }
}

TEST_F(Updater, FeedFailuresAreSaidToTheUserAndOnlyLoggedWhenScheduled) {
    const struct {
        const char* name;
        std::function<void(Updater&, std::size_t)> answer;
        std::string heard;
    } cases[] = {
        {"malformed",
         [](Updater& t, std::size_t i) {
             t.feeds.feed = ReleaseFeed{{}, {}, "The update feed is not well-formed XML."};
             t.http.feed(i, "<rss");
             t.http.respond(i, {std::nullopt, 200, ""});
         },
         "Could not check for updates: The update feed is not well-formed XML."},
        {"unreachable",
         [](Updater& t, std::size_t i) {
             t.http.respond(i, {HttpError{false, "Could not connect to the server."}, {}, ""});
         },
         "Could not check for updates: Could not connect to the server."},
        {"missing",
         [](Updater& t, std::size_t i) {
             t.http.respond(i, {std::nullopt, 404, "gone"});
         },
         "Could not check for updates: the server answered with status 404."},
        {"oversized",
         [](Updater& t, std::size_t i) {
             // Two pieces of 1024 * 1024 bytes are still accepted, so the limit itself is allowed
             // and the first byte beyond it stops the transfer.
             const std::string megabyte(1024 * 1024, 'x');
             EXPECT_TRUE(t.http.feed(i, megabyte));
             EXPECT_TRUE(t.http.feed(i, megabyte));
             EXPECT_FALSE(t.http.feed(i, "x"));  // cut off past 2 MB
             // The transport reports its own "stopped", but the expected sentence names the size:
             // the reason for cutting off takes precedence over the resulting HTTP error.
             t.http.respond(i, {HttpError{false, "stopped"}, {}, ""});
         },
         "Could not check for updates: The update feed is larger than 2 MB."},
    };
    // Started while automatic checks are still off, so no request is pending when the first case
    // begins.
    updates.start();
    updates.setAutomaticallyChecks(true);
    for (const auto& c : cases) {
        const std::size_t before = speech.spoken().size();
        updates.checkForUpdates();
        c.answer(*this, http.sent.size() - 1);
        main.drain();
        ASSERT_EQ(speech.spoken().size(), before + 1) << c.name;
        EXPECT_EQ(speech.spoken().back(), c.heard) << c.name;
        // The same failure of a scheduled check is logged, not said.
        main.advance(kCheckInterval);
        c.answer(*this, http.sent.size() - 1);
        main.drain();
        EXPECT_EQ(speech.spoken().size(), before + 1) << c.name;
        // Two entries are expected, one from the user's check and one from the scheduled one. Each
        // case has its own sentence, so earlier cases do not add to the count.
        EXPECT_EQ(log.count(c.heard), 2u) << c.name;
        // The reader must not have been given an oversized document. The list may also be empty,
        // as not every failure gets as far as the reader.
        EXPECT_TRUE(feeds.documents.empty() || feeds.documents.back().size() < kMaxFeedBytes);
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(notices.posted.empty());
}

TEST_F(Updater, InstallDownloadsOverHttpsChecksTheSignatureFirstAndHandsTheFileOver) {
    userChecksAndInstalls(release("0.2.0"));
    ASSERT_EQ(http.sent.size(), 2u);
    EXPECT_EQ(http.request(1).url, "https://updates.test/orlo_0.2.0_amd64.deb");
    EXPECT_TRUE(http.request(1).secureOnly);
    answerDownload(1, kPackage);

    // Checked while it still had its partial name, with the built-in key, then handed over.
    ASSERT_EQ(signatures.checks.size(), 1u);
    EXPECT_EQ(signatures.checks[0].file, folder / "orlo_0.2.0_amd64.deb.part");
    EXPECT_EQ(signatures.checks[0].contents, kPackage);
    ASSERT_EQ(installer.installations.size(), 1u);
    EXPECT_EQ(installer.installations[0].package, folder / "orlo_0.2.0_amd64.deb");
    EXPECT_EQ(installer.installations[0].contents, kPackage);
    EXPECT_EQ(speech.spoken().back(), "Installing the update.");

    // The test plays the installer's part by calling the completion itself, so "Installing the
    // update." can be checked before the outcome is known.
    installer.installations[0].done({InstallOutcome::installed, ""});
    main.drain();
    EXPECT_EQ(speech.spoken().back(),
              "Orlo 0.2.0 is installed. Quit Orlo and start it again to use it.");
}

TEST_F(Updater, EveryBadDownloadIsRefusedDeletedAndSaid) {
    // Has the same fifty bytes of length as kPackage, so the size check passes and only the
    // signature can cause the refusal.
    const std::string other = "a package someone else built, of the same size!!!\n";
    ASSERT_EQ(other.size(), kPackage.size());
    const struct {
        const char* name;
        Release offered;
        std::string served;
        int status;
        std::string heard;
    } cases[] = {
        {"plain http", release("0.2.0", "", "http://updates.test/orlo_0.2.0_amd64.deb"), "", 200,
         "The update was refused: its address is not HTTPS."},
        {"wrong signature", release("0.2.0"), other, 200,
         "The update was refused: its signature is not valid."},
        {"truncated", release("0.2.0"), kPackage.substr(0, 10), 200,
         "The update was refused: the file is not the size the feed announced."},
        {"longer", release("0.2.0"), kPackage + "and more", 200,
         "The update was refused: the file is not the size the feed announced."},
        {"not found", release("0.2.0"), "not here", 404,
         "The update could not be downloaded: the server answered with status 404."},
        {"signature not base64",
         Release{"0.2.0", "", "https://updates.test/o.deb", kPackage.size(), "%%%"}, kPackage, 200,
         "The update was refused: its signature is not valid."},
    };
    for (const auto& c : cases) {
        // One manager serves all the cases, so each refusal must also leave it able to check and
        // download again.
        dialogs.shown.clear();
        userChecksAndInstalls(c.offered);
        // An empty `served` marks the plain http case, which is refused on its address alone, so
        // there is no download request to answer.
        if (!c.served.empty()) answerDownload(http.sent.size() - 1, c.served, c.status);
        EXPECT_EQ(speech.spoken().back(), c.heard) << c.name;
        // Neither the partial file nor a finished one may remain after a refusal.
        EXPECT_FALSE(folderHoldsAnything()) << c.name;
        EXPECT_TRUE(installer.installations.empty()) << c.name;
    }
}

TEST_F(Updater, AnotherKeysSignatureIsRefused) {
    // The fake holds key 9 while the manager below passes kTestKey. Size, bytes and signature text
    // all fit, which leaves the key as the only reason to refuse.
    fakes::ReversingSignatureCheck otherKey{Ed25519PublicKey{9}};
    AutoUpdateManager signedElsewhere{{main, http, feeds, otherKey, notices, installer, dialogs,
                                       [](std::function<void()> task) { task(); }, speech, log,
                                       settings, prefs, kTestKey, "0.1.0"}};
    // The fixture's own manager is never started here, so requests 0 and 1 both belong to this
    // one.
    signedElsewhere.checkForUpdates();
    answerFeed(0, {release("0.2.0")});
    answerDownload(1, kPackage);
    EXPECT_EQ(speech.spoken().back(), "The update was refused: its signature is not valid.");
    EXPECT_TRUE(installer.installations.empty());
    EXPECT_FALSE(folderHoldsAnything());
}

TEST_F(Updater, WithoutAnInstallerTheFolderIsShownAndTheUserTold) {
    installer.installerPresent = false;
    userChecksAndInstalls(release("0.2.0"));
    answerDownload(1, kPackage);
    EXPECT_TRUE(installer.installations.empty());
    EXPECT_EQ(installer.shownFolders, std::vector<std::filesystem::path>{folder});
    EXPECT_EQ(readFile(folder / "orlo_0.2.0_amd64.deb"), kPackage);  // verified, and kept
    EXPECT_NE(speech.spoken().back().find("orlo_0.2.0_amd64.deb"), std::string::npos);
}

TEST_F(Updater, AutomaticInstallDownloadsWhatTheScheduledCheckFound) {
    updates.setAutomaticallyChecks(true);
    updates.setAutomaticallyInstalls(true);
    EXPECT_EQ(prefs.boolValue(kAutomaticInstallKey), true);
    updates.start();
    answerFeed(0, {release("0.2.0")});
    EXPECT_EQ(notices.posted.size(), 1u);
    // The download follows the scheduled answer directly. The notification is still posted, but no
    // dialog asks first.
    ASSERT_EQ(http.sent.size(), 2u);
    answerDownload(1, kPackage);
    EXPECT_EQ(installer.installations.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(HttpsRule, OnlyHttpsAddressesAreDownloaded) {
    // The scheme is compared without regard to case.
    for (const char* secure : {"https://example.org/o.deb", "HTTPS://example.org/o.deb"})
        EXPECT_TRUE(isSecureDownloadAddress(secure)) << secure;
    // Besides other schemes, this covers a missing slash, an address with no host and a leading
    // blank, none of which may pass as HTTPS.
    for (const char* other :
         {"http://example.org/o.deb", "ftp://example.org/o.deb", "file:///tmp/o.deb",
          "https:/example.org", "https://", " https://x", "/tmp/orlo.deb"})
        EXPECT_FALSE(isSecureDownloadAddress(other)) << other;
}

}  // namespace
}  // namespace orlo
