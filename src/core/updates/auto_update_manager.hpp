#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"
#include "core/settings/settings.hpp"
#include "core/support/feature_tasks.hpp"
#include "core/support/logger.hpp"
#include "platform/desktop_notifications.hpp"
#include "platform/dialogs.hpp"
#include "platform/http_client.hpp"
#include "platform/package_installer.hpp"
#include "platform/preferences.hpp"
#include "platform/release_feed.hpp"
#include "platform/signature_check.hpp"

namespace orlo {

inline constexpr const char* kUpdateNotificationTitle = "A new update is available";
inline constexpr const char* kUpdateVersionBefore = "Version ";
inline constexpr const char* kUpdateVersionAfter = " is now available";
inline constexpr const char* kUpdateNotificationAction = "Show Update";
inline constexpr const char* kUpdateInstall = "Install";
inline constexpr const char* kUpdateLater = "Later";
inline constexpr const char* kLogPreRelease = "Download pre-release.";
inline constexpr const char* kLogNoPreRelease = "No pre-release.";
inline constexpr const char* kPreReleaseChannel = "pre";
// Preferences of the updater itself, beside the settings.
inline constexpr const char* kAutomaticChecksKey = "automaticallyCheckForUpdates";
inline constexpr const char* kAutomaticInstallKey = "automaticallyInstallUpdates";
inline constexpr std::chrono::hours kCheckInterval{24};
// A feed of several hundred releases stays well below this; more is not a feed worth reading.
inline constexpr std::size_t kMaxFeedBytes = 2 * 1024 * 1024;
inline constexpr const char* kFeedTooLong = "The update feed is larger than 2 MB.";

// Everything the updater works with. The trusted key comes from the program itself
// (kReleasePublicKey); only tests hand it another.
struct UpdateServices {
    MainThread& mainThread;
    HttpClient& http;
    const ReleaseFeedReader& feeds;
    const SignatureCheck& signatures;
    DesktopNotifications& notifications;
    PackageInstaller& installer;
    Dialogs& dialogs;  // Orlo's modal ones
    // Runs a task once no dialog or scan is running (the command table's runWhenIdle): the
    // update dialog never opens inside another.
    std::function<void(std::function<void()>)> whenIdle;
    SpeechOutput& speech;
    Logger& logger;
    Settings& settings;  // updateFeed, preRelease
    Preferences& preferences;
    Ed25519PublicKey trustedKey;
    std::string currentVersion;
};

// Orlo's own updater: reads the release feed at start (when automatic checks are on), once a
// day and on "Check for Updates"; announces a newer release, downloads it over HTTPS, checks
// its length and signature before anything else is done with it and hands it to the
// system's installer. Main thread only.
class AutoUpdateManager {
  public:
    explicit AutoUpdateManager(UpdateServices services);
    ~AutoUpdateManager();
    AutoUpdateManager(const AutoUpdateManager&) = delete;
    AutoUpdateManager& operator=(const AutoUpdateManager&) = delete;

    // Checks at once when automatic checks are on, and from then on once a day.
    void start();
    // "Check for Updates": the answer is said, and a newer release is offered in the dialog.
    void checkForUpdates();

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyInstalls() const;
    void setAutomaticallyInstalls(bool on);

  private:
    enum class Origin { scheduled, user };
    struct Download;

    void check(Origin origin);
    void feedArrived(Origin origin, HttpResult result, bool tooLong, std::string document);
    void announce(const Release& release);
    void offer(const Release& release);
    void download(const Release& release);
    void downloaded(const std::shared_ptr<Download>& download, HttpResult result);
    void handOver(const std::filesystem::path& package, const std::string& version);
    void refuse(const std::string& why, const std::filesystem::path& file);
    void scheduleNext();

    UpdateServices s_;
    FeatureTasks tasks_;
    std::unique_ptr<Timer> daily_;
    std::unique_ptr<HttpTask> feedRequest_;
    std::optional<Origin> checking_;
    std::unique_ptr<HttpTask> downloadRequest_;
    std::unique_ptr<PostedNotification> notification_;
    bool installing_ = false;
    // Work that waits for the commands to be idle is dropped once the updater is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The newest release of the feed that the channels admit ("pre" only with pre-releases on),
// when it is newer than `current`; releases whose version is not a Debian version are passed
// over.
std::optional<Release> newestRelease(const std::vector<Release>& releases, bool preReleases,
                                     const std::string& current);

// Whether the address is one Orlo downloads updates from: https, and nothing else.
bool isSecureDownloadAddress(const std::string& url);

// The body of the update notification and the dialog: "Version X is now available".
std::string updateAvailableText(const std::string& version);

}  // namespace orlo
