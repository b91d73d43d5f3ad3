// The updater on its real backends (libcurl, Qt's XML reader, OpenSSL) against a loopback
// server serving feeds and packages. The loopback speaks plain HTTP, so the test's transport
// carries the feed's https://orlo.test addresses to it; the updater itself still sees, and
// insists on, https.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <random>

#include "core/support/base64.hpp"
#include "core/updates/auto_update_manager.hpp"
#include "core/updates/release_key.hpp"
#include "fakes/fake_updates.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/scripted_dialogs.hpp"
#include "linux/http/curl_http_client.hpp"
#include "linux/updates/openssl_signature_check.hpp"
#include "linux/updates/qt_release_feed_reader.hpp"
#include "support/loopback_server.hpp"
#include "support/release_server.hpp"

namespace orlo {
namespace {

using testing_support::appcast;
using testing_support::Item;
using testing_support::kSecureHost;
using testing_support::LoopbackTransport;
using testing_support::TestKey;

// The seed is fixed, so each run gets the same bytes, and with them the same package size and
// contents. The cast keeps the low 8 bits of each generated number.
std::string randomBytes(std::size_t size) {
    std::mt19937 generator(17);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// A loopback release server and the updater of version 0.1.0 reading it.
class UpdateLoopback : public ::testing::Test {
  protected:
    // The members below are initialised before this body runs, so the package and both keys are
    // ready to be signed with here. The folder name holds a process id, which the system may
    // reuse, so leftovers of an earlier run are removed first.
    UpdateLoopback() {
        std::filesystem::remove_all(folder);
        const std::string secure = kSecureHost;
        const Item newer{"0.2.0", "", secure + "/orlo_0.2.0_amd64.deb", package.size(),
                         key.sign(package)};
        // This entry points to the same package as the 0.2.0 one, so a test that accepts it can
        // download and verify real bytes.
        const Item pre{"0.3.0~rc1", "pre", secure + "/orlo_0.2.0_amd64.deb", package.size(),
                       key.sign(package)};
        // No route serves /old.deb. The updater runs as 0.1.0, so 0.0.9 must lose on its version
        // before its size or signature matters.
        const Item older{"0.0.9", "", secure + "/old.deb", 10, key.sign("old")};
        serve("/newer.xml", appcast({older, newer}));
        serve("/older.xml", appcast({older}));
        serve("/pre-only.xml", appcast({older, pre}));
        // The feed is cut after 300 characters and given an enclosure tag that is not closed, so
        // the reader meets a syntax error.
        serve("/malformed.xml", appcast({newer}).substr(0, 300) + "<item><enclosure</rss>");
        // Address and size are right and the signature is well formed but made with the other key,
        // so the signature check alone can refuse it.
        serve("/wrong-signature.xml",
              appcast({{"0.2.0", "", newer.url, package.size(), otherKey.sign(package)}}));
        // The feed announces the full 262152 bytes with their valid signature, while the route
        // below serves the first 131076 of them.
        serve("/truncated.xml",
              appcast({{"0.2.0", "", secure + "/truncated.deb", package.size(), newer.signature}}));
        // The package really exists at this address, with the right size and signature; what
        // differs is the plain address in place of the secure host.
        serve("/plain-http.xml", appcast({{"0.2.0", "", server.url("/orlo_0.2.0_amd64.deb"),
                                           package.size(), newer.signature}}));
        std::vector<Item> many;
        // Counting 150 bytes an item, the loop stops at 69906 items (69906 * 150 = 10485900, past
        // the 10485760 of 10 MB), far above the 2 MB the updater accepts.
        for (int i = 0; many.size() * 150 < 10 * 1024 * 1024; ++i)
            many.push_back({"0.0." + std::to_string(i), "", secure + "/x.deb", 1, "AA=="});
        serve("/ten-megabytes.xml", appcast(many));
        serve("/orlo_0.2.0_amd64.deb", package);
        serve("/truncated.deb", package.substr(0, package.size() / 2));
        // The server starts after all routes are in place, so no request can meet a half-filled
        // table.
        server.start();
    }
    ~UpdateLoopback() override { std::filesystem::remove_all(folder); }

    // The handler keeps its own copy of the body, because it answers requests long after this call
    // has returned.
    void serve(const std::string& path, std::string body) {
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
    }
    // Work queued for the main thread runs here, on the test's thread, before each look at the
    // condition. Without the drain the updater's queued callbacks would not run and the wait would
    // use up its 30 seconds.
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            main.drain();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // "Check for Updates" with the feed at `path`; what the user heard last, once the check
    // and any download it started have ended.
    std::string checkFeed(const std::string& path) {
        // The feed itself is read from the loopback's plain address; the demand for https tested
        // here concerns the package address inside the feed.
        settings.updateFeed = server.url(path);
        // The count taken before the check keeps a sentence from an earlier check from ending the
        // wait. Two feeds in a row may well give the same sentence, as /older.xml and
        // /pre-only.xml do.
        const std::size_t heard = speech.spoken().size();
        updates->checkForUpdates();
        EXPECT_TRUE(waitFor([&] {
            // "Downloading the update." is a halfway message, so the wait goes on until something
            // else follows it.
            const auto spoken = speech.spoken();
            return spoken.size() > heard && spoken.back() != "Downloading the update.";
        })) << path;
        return speech.spoken().empty() ? "" : speech.spoken().back();
    }
    // Paths are compared whole, against what the server logged, so this shows what really went
    // over the wire and not what the updater meant to fetch.
    bool requested(const std::string& path) const {
        for (const auto& request : server.received())
            if (request.path == path) return true;
        return false;
    }

    // The process id keeps test processes that run side by side out of each other's folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("orlo-update-loopback-" + std::to_string(getpid()));
    // A Debian package is an ar archive and starts with this 8-byte mark; 256 KiB of noise follow,
    // which makes 262152 bytes.
    const std::string package = "!<arch>\n" + randomBytes(256 * 1024);
    TestKey key;
    TestKey otherKey;
    testing_support::LoopbackServer server;
    fakes::QueueMainThread main;
    LoopbackTransport transport{server};
    linux_backend::QtReleaseFeedReader feeds;
    linux_backend::OpenSslSignatureCheck signatures;
    fakes::RecordingNotifications notices;
    fakes::RecordingInstaller installer{folder};
    fakes::ScriptedDialogs dialogs;  // answers "Install"
    fakes::RecordingSpeech speech;
    fakes::RecordingLogger log;
    fakes::MemoryPreferences prefs;
    Settings settings{prefs, log};
    // Declared after everything it is given, so those members exist when it is built and outlive
    // it. The lambda runs each background task at once on the calling thread, which leaves the
    // transport and the main queue as the sources of delay.
    std::unique_ptr<AutoUpdateManager> updates = std::make_unique<AutoUpdateManager>(
        UpdateServices{main, transport, feeds, signatures, notices, installer, dialogs,
                       [](std::function<void()> task) { task(); }, speech, log, settings, prefs,
                       key.publicKey(), "0.1.0"});
};

TEST_F(UpdateLoopback, ANewerReleaseIsVerifiedAndHandedToTheInstaller) {
    // The feed lists 0.0.9 before 0.2.0, so taking simply the first entry would fail here.
    EXPECT_EQ(checkFeed("/newer.xml"), "Installing the update.");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].informativeText, "Version 0.2.0 is now available");
    ASSERT_EQ(installer.installations.size(), 1u);
    EXPECT_EQ(installer.installations[0].package, folder / "orlo_0.2.0_amd64.deb");
    // A plain comparison keeps a failure from printing a quarter of a megabyte of noise.
    EXPECT_TRUE(installer.installations[0].contents == package);
    // The file under the temporary name must be gone once the finished package has been handed
    // over.
    EXPECT_FALSE(std::filesystem::exists(folder / "orlo_0.2.0_amd64.deb.part"));
}

TEST_F(UpdateLoopback, FeedsWithNothingToInstallAreSaidPlainly) {
    const struct {
        const char* path;
        bool preRelease;
        const char* heard;  // its beginning
    } cases[] = {
        {"/older.xml", false, "Orlo 0.1.0 is up to date."},
        {"/pre-only.xml", false, "Orlo 0.1.0 is up to date."},
        {"/malformed.xml", false,
         "Could not check for updates: The update feed is not well-formed XML: "},
        {"/ten-megabytes.xml", false,
         "Could not check for updates: The update feed is larger than 2 MB."},
        {"/missing.xml", false,
         "Could not check for updates: the server answered with status 404."},
    };
    for (const auto& c : cases) {
        settings.preRelease = c.preRelease;
        const std::string heard = checkFeed(c.path);
        // rfind with position 0 can match at the very start only, so this tests a prefix. The
        // malformed case needs it, as its sentence ends in details of the XML error that are not
        // fixed here.
        EXPECT_EQ(heard.rfind(c.heard, 0), 0u) << c.path << ": " << heard;
    }
    EXPECT_TRUE(dialogs.shown.empty());
    // The pre-release feed names this package, so its absence from the server's log shows that
    // turning the release down came before any download.
    EXPECT_FALSE(requested("/orlo_0.2.0_amd64.deb"));
    EXPECT_TRUE(installer.installations.empty());
}

TEST_F(UpdateLoopback, APreReleaseIsOfferedOnlyWithDownloadPreRelease) {
    settings.preRelease = true;
    // The same feed gave "up to date" in the test above with the setting off; the setting alone
    // makes the difference.
    EXPECT_EQ(checkFeed("/pre-only.xml"), "Installing the update.");
    EXPECT_TRUE(log.contains("Download pre-release."));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].informativeText, "Version 0.3.0~rc1 is now available");
}

TEST_F(UpdateLoopback, BadFilesAreRefusedDeletedAndNeverInstalled) {
    const struct {
        const char* feed;
        const char* heard;
    } cases[] = {
        {"/wrong-signature.xml", "The update was refused: its signature is not valid."},
        {"/truncated.xml", "The update was refused: the file is not the size the feed announced."},
        {"/plain-http.xml", "The update was refused: its address is not HTTPS."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkFeed(c.feed), c.heard) << c.feed;
        // is_empty throws for a folder that does not exist, so existence is asked first. Both a
        // missing and an empty folder mean that the refused file was deleted.
        EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder))
            << c.feed;
    }
    EXPECT_TRUE(installer.installations.empty());
    // The plain address was never even asked for.
    EXPECT_EQ(server.received().back().path, "/plain-http.xml");
}

TEST_F(UpdateLoopback, TheBuiltInKeyRefusesWhatTheTestKeySigned) {
    // The updater is replaced by one that differs in its public key alone. The first test accepts
    // the same feed, so the refusal must come from the key.
    updates = std::make_unique<AutoUpdateManager>(
        UpdateServices{main, transport, feeds, signatures, notices, installer, dialogs,
                       [](std::function<void()> task) { task(); }, speech, log, settings, prefs,
                       kReleasePublicKey, "0.1.0"});
    EXPECT_EQ(checkFeed("/newer.xml"), "The update was refused: its signature is not valid.");
    EXPECT_TRUE(installer.installations.empty());
}

TEST(SecureOnlyRequests, RefusePlainHttpBeforeConnecting) {
    testing_support::LoopbackServer server;
    server.server().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    server.start();
    // The real client is used directly, without the transport that maps secure addresses to the
    // loopback, so the plain address reaches it unchanged.
    linux_backend::CurlHttpClient client;
    HttpRequest request;
    request.url = server.url("/x");
    request.secureOnly = true;
    std::promise<HttpResult> done;
    // The result may arrive on another thread, so it is passed through the promise, and get()
    // below blocks until it is there. The returned task is kept in a variable until the test ends.
    auto task =
        client.start(request, [&](HttpResult result) { done.set_value(std::move(result)); });
    const HttpResult result = done.get_future().get();
    // An assertion and not an expectation, because the next line reads through the error.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description, "The address of the server is not valid.");
    EXPECT_TRUE(server.received().empty());
}

}  // namespace
}  // namespace orlo
