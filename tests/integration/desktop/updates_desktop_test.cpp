// The updater on the desktop: a scheduled find reaches the session's notification service,
// its click opens Orlo's update dialog, which a screen reader reads over AT-SPI, and "Install"
// hands the verified package to pkexec, here a stand-in that records what it was asked.

// GIO first: its headers name a member `signals`, which Qt defines as a keyword.
#include "linux/support/notification_service_stand_in.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/updates/auto_update_manager.hpp"
#include "desktop_test_support.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_speech.hpp"
#include "linux/qt/qt_main_thread.hpp"
#include "linux/qt_dialogs/qt_dialogs.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/updates/freedesktop_notifications.hpp"
#include "linux/updates/openssl_signature_check.hpp"
#include "linux/updates/pkexec_package_installer.hpp"
#include "linux/updates/qt_release_feed_reader.hpp"
#include "support/release_server.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using orlo::testing::pumpUntil;
using orlo::testing::xdotool;

// An unreadable or absent file gives an empty string, so a comparison with the expected text fails
// instead of throwing.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UpdatesOnTheDesktop, NotifiedClickedReadAndHandedToTheInstaller) {
    ORLO_REQUIRE_X11();
    orlo::testing::NotificationServiceStandIn notificationServer;
    if (!notificationServer.owned()) GTEST_SKIP() << "another notification service owns the name";

    // The process id keeps runs that go on at the same time out of each other's folder; clearing
    // it first drops what an earlier run with the same id left behind, such as a pkexec.log that
    // would end the wait below too early.
    const auto work =
        std::filesystem::temp_directory_path() /
        ("orlo-updates-desktop-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    // pkexec's stand-in: records its arguments, its folder and the file it was handed.
    const auto pkexec = work / "pkexec";
    // With the arguments "apt-get install -y ./orlo_0.2.0_amd64.deb", $4 is the package path. It
    // is relative, so cmp finds the file only when the working folder is the one that holds the
    // package. A difference leaves out "same" and also makes the script exit with a failure. The
    // stream is a temporary: it closes at the end of the statement, before the script can be run.
    std::ofstream(pkexec) << "#!/bin/sh\n"
                             "{ echo \"$@\"; pwd; cmp -s \"$4\" "
                          << (work / "expected.deb").string() << " && echo same; } > "
                          << (work / "pkexec.log").string() << "\n";
    std::filesystem::permissions(pkexec, std::filesystem::perms::owner_all);

    // Only the beginning looks like a Debian archive; the rest is padding, 8 + 14 + 65536 = 65558
    // bytes in all. The same string is served, signed, measured for the feed and written to
    // expected.deb, so a single changed byte shows up in the comparison.
    const std::string package = "!<arch>\ndebian-binary " + std::string(64 * 1024, 'p');
    std::ofstream(work / "expected.deb", std::ios::binary) << package;
    testing_support::TestKey key;
    testing_support::LoopbackServer server;
    const std::string feed = testing_support::appcast(
        {{"0.2.0", "", std::string(testing_support::kSecureHost) + "/orlo_0.2.0_amd64.deb",
          package.size(), key.sign(package)}});
    // The handlers hold their own copies of the texts and are registered before the server starts,
    // so no request can come in ahead of them.
    server.server().Get("/appcast.xml", [feed](const httplib::Request&, httplib::Response& r) {
        r.set_content(feed, "application/rss+xml");
    });
    server.server().Get("/orlo_0.2.0_amd64.deb",
                        [package](const httplib::Request&, httplib::Response& r) {
                            r.set_content(package, "application/vnd.debian.binary-package");
                        });
    server.start();

    fakes::RecordingLogger log;
    fakes::RecordingSpeech speech;
    fakes::MemoryPreferences prefs;
    Settings settings{prefs, log};
    settings.updateFeed = server.url("/appcast.xml");
    QtMainThread mainThread(*qApp);
    testing_support::LoopbackTransport transport(server);
    QtReleaseFeedReader feeds;
    OpenSslSignatureCheck signatures;
    SessionBus bus;
    FreedesktopNotifications notifications(bus, log);
    PkexecPackageInstaller installer(log, pkexec, work / "Downloads");
    QtDialogs dialogs;
    // The task runner calls each task at once on the calling thread, so work passed to it is done
    // when the call returns. The running version 0.1.0 is below the 0.2.0 in the feed, and the
    // public key belongs to the key that signed the package. What the manager is given is declared
    // above it and so is destroyed after it.
    AutoUpdateManager updates({mainThread, transport, feeds, signatures, notifications, installer,
                               dialogs, [](std::function<void()> task) { task(); }, speech, log,
                               settings, prefs, key.publicKey(), "0.1.0"});

    // No check is asked for by hand: the notification has to come from the manager's own schedule.
    updates.setAutomaticallyChecks(true);
    updates.start();
    ASSERT_TRUE(pumpUntil([&] { return !notificationServer.shown().empty(); }, 20s));
    const auto shown = notificationServer.shown().front();
    EXPECT_EQ(shown.application, "Orlo");
    EXPECT_EQ(shown.title, "A new update is available");
    EXPECT_EQ(shown.body, "Version 0.2.0 is now available");
    // A notification's actions are a flat list of keys and labels in turn, so one action takes two
    // strings. The key "default" stands for a click on the notification itself.
    ASSERT_GE(shown.actions.size(), 2u);
    EXPECT_EQ(shown.actions[0], "default");
    // Up to here the find is told by the notification alone; speech begins after the click.
    EXPECT_TRUE(speech.spoken().empty());

    // The click: the dialog opens; a screen reader reads it, then Return chooses "Install".
    QStringList tree;
    // A timer also fires inside the event loop of a modal dialog, so the dialog can be read and
    // answered even if the code that opened it waits for the answer.
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [watch, &tree] {
        QWidget* alert = QApplication::activeModalWidget();
        // xdotool types into the window that has the focus, so Return must wait until the dialog
        // is the active window.
        if (!alert || !alert->isActiveWindow()) return;
        // Stopping first keeps a later tick from reading the dialog or pressing Return again. The
        // timer is still emitting its signal here, so it is deleted later and not on the spot.
        watch->stop();
        watch->deleteLater();
        tree =
            orlo::testing::runReader(ORLO_ACCESSIBLE_TREE, {QCoreApplication::applicationName()});
        xdotool("key Return");
    });
    watch->start(20);
    notificationServer.invoke(shown.id, "default");
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The shell creates pkexec.log before it writes into it, so the file alone doesn't
            // show that the installer has finished. The last sentence spoken must also be
            // something other than the two progress messages; a failure message ends the wait too
            // and is then caught by the checks below.
            return std::filesystem::exists(work / "pkexec.log") && !speech.spoken().empty() &&
                   speech.spoken().back() != "Downloading the update." &&
                   speech.spoken().back() != "Installing the update.";
        },
        30s))
        << (speech.spoken().empty() ? "" : speech.spoken().back());
    // Each text must equal a whole line of the tree, role and name together, so a label that
    // merely contains the words doesn't pass.
    for (const char* line :
         {"dialog | A new update is available", "label | Version 0.2.0 is now available",
          "push button | Install", "push button | Later"})
        EXPECT_TRUE(tree.contains(line)) << line << "\n" << tree.join('\n').toStdString();

    // The three lines are the arguments, the working folder and the result of the comparison.
    EXPECT_EQ(readFile(work / "pkexec.log"), "apt-get install -y ./orlo_0.2.0_amd64.deb\n" +
                                                 (work / "Downloads").string() + "\nsame\n");
    EXPECT_EQ(speech.spoken().back(),
              "Orlo 0.2.0 is installed. Quit Orlo and start it again to use it.");
    std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace orlo::linux_backend
