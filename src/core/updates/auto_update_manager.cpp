/*
 * Takes an update from the feed to the installer: check() fetches the feed, feedArrived() picks a
 * release, download() stores it under a temporary name, downloaded() verifies it and handOver()
 * installs it or shows its folder. A check the user asked for speaks its outcome and offers the
 * release in a dialog; a scheduled one logs failures and posts a notification. Network and
 * installer answers return through a Poster, so the manager's state changes on the main thread and
 * late answers are dropped once it is gone. checking_, downloadRequest_ and installing_ keep a
 * second run of the same step from starting.
 */
#include "core/updates/auto_update_manager.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include "core/support/base64.hpp"
#include "core/updates/debian_version.hpp"

namespace orlo {
namespace {

constexpr const char* kUpToDateBefore = "Orlo ";
constexpr const char* kUpToDateAfter = " is up to date.";
constexpr const char* kCheckFailed = "Could not check for updates: ";
constexpr const char* kDownloading = "Downloading the update.";
constexpr const char* kNotSecure = "The update was refused: its address is not HTTPS.";
constexpr const char* kDownloadFailed = "The update could not be downloaded: ";
constexpr const char* kWrongLength =
    "The update was refused: the file is not the size the feed announced.";
constexpr const char* kBadSignature = "The update was refused: its signature is not valid.";
constexpr const char* kCannotWrite = "The update could not be saved: ";
constexpr const char* kInstalling = "Installing the update.";
constexpr const char* kInstalledBefore = "Orlo ";
constexpr const char* kInstalledAfter = " is installed. Quit Orlo and start it again to use it.";
constexpr const char* kInstallCancelled = "The update was not installed.";
constexpr const char* kInstallFailed = "The update could not be installed: ";
constexpr const char* kNoInstallerBefore = "The update is in your download folder as ";
constexpr const char* kNoInstallerAfter =
    ". Orlo cannot install it here: open it with your package installer, or run sudo apt "
    "install with the file's path.";

constexpr std::chrono::milliseconds kFeedTimeout{60'000};
constexpr std::chrono::milliseconds kDownloadTimeout{60 * 60'000};
constexpr std::chrono::seconds kDownloadIdle{120};

// A version in a file name: Debian leaves the epoch out of package file names.
std::string packageFileName(const std::string& version) {
    // "1:2.3-1" gives "orlo_2.3-1_amd64.deb"; a version without a colon is used whole.
    const auto colon = version.find(':');
    return "orlo_" + (colon == std::string::npos ? version : version.substr(colon + 1)) +
           "_amd64.deb";
}

}  // namespace

// One download in flight: the file is written on the network thread only, and read again on
// the main thread once the completion has handed it over.
struct AutoUpdateManager::Download {
    // Shared by the two network callbacks and the task posted to the main thread, so it lives
    // until the last of them is done.
    Release release;
    std::filesystem::path partial;  // the file while it is not checked yet
    std::filesystem::path package;  // its name once the checks have passed
    std::ofstream out;
    // Bytes written so far; stays at or below release.length.
    std::uint64_t received = 0;
    bool longer = false;  // more bytes came than the feed announced
    bool writeFailed = false;
};

bool isSecureDownloadAddress(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

std::string updateAvailableText(const std::string& version) {
    return kUpdateVersionBefore + version + kUpdateVersionAfter;
}

// Releases without a channel always take part, those of the pre-release channel only on request,
// and other channels or malformed versions are passed over. Of equal versions the first in the
// list wins. The result must be strictly newer than the current version; if that one cannot be
// parsed, nothing is returned.
std::optional<Release> newestRelease(const std::vector<Release>& releases, bool preReleases,
                                     const std::string& current) {
    const Release* newest = nullptr;
    for (const Release& release : releases) {
        const bool admitted =
            release.channel.empty() || (preReleases && release.channel == kPreReleaseChannel);
        if (!admitted || !isDebianVersion(release.version)) continue;
        if (!newest || compareDebianVersions(release.version, newest->version) > 0)
            newest = &release;
    }
    if (!newest || !isDebianVersion(current) ||
        compareDebianVersions(newest->version, current) <= 0)
        return std::nullopt;
    return *newest;
}

// tasks_ takes the main thread from s_, as the parameter has been moved from by then; s_ must
// therefore stay declared before tasks_.
AutoUpdateManager::AutoUpdateManager(UpdateServices services)
    : s_(std::move(services)), tasks_(s_.mainThread) {}

AutoUpdateManager::~AutoUpdateManager() = default;

void AutoUpdateManager::start() {
    if (automaticallyChecks()) check(Origin::scheduled);
    // The timer is set even while automatic checks are off, so switching them on later takes
    // effect at its next firing.
    scheduleNext();
}

void AutoUpdateManager::scheduleNext() {
    // Each firing sets the timer for the next, after reading the preference afresh.
    daily_ = tasks_.postDelayed(kCheckInterval, [this] {
        if (automaticallyChecks()) check(Origin::scheduled);
        scheduleNext();
    });
}

void AutoUpdateManager::checkForUpdates() {
    check(Origin::user);
}

bool AutoUpdateManager::automaticallyChecks() const {
    // A preference that was never set counts as off.
    return s_.preferences.boolValue(kAutomaticChecksKey).value_or(false);
}

void AutoUpdateManager::setAutomaticallyChecks(bool on) {
    s_.preferences.setBool(kAutomaticChecksKey, on);
    s_.preferences.commit();
}

bool AutoUpdateManager::automaticallyInstalls() const {
    return s_.preferences.boolValue(kAutomaticInstallKey).value_or(false);
}

void AutoUpdateManager::setAutomaticallyInstalls(bool on) {
    s_.preferences.setBool(kAutomaticInstallKey, on);
    s_.preferences.commit();
}

// checking_ is both the busy mark and the record of who is waiting for the answer. It stays set
// until feedArrived() clears it.
void AutoUpdateManager::check(Origin origin) {
    // A check the user asks for while a scheduled one runs takes that one's answer over.
    if (checking_) {
        if (origin == Origin::user) checking_ = Origin::user;
        return;
    }
    checking_ = origin;
    s_.logger.log(s_.settings.preRelease ? kLogPreRelease : kLogNoPreRelease);

    // The feed is collected piece by piece so that an oversized one is cut off early.
    struct Collected {
        std::mutex mutex;
        std::string document;
        bool tooLong = false;
    };
    auto collected = std::make_shared<Collected>();
    HttpRequest request;
    request.url = s_.settings.updateFeed;
    request.timeout = kFeedTimeout;
    feedRequest_ = s_.http.startStreaming(
        std::move(request),
        [collected](std::string_view piece) {
            std::lock_guard lock(collected->mutex);
            // The document never grows past kMaxFeedBytes, so the subtraction cannot wrap; a piece
            // that fills the limit exactly is still accepted.
            if (piece.size() > kMaxFeedBytes - collected->document.size()) {
                collected->tooLong = true;
                return false;
            }
            collected->document.append(piece);
            return true;
        },
        [this, collected, poster = tasks_.poster()](HttpResult result) {
            std::lock_guard lock(collected->mutex);
            // Nothing of the manager is touched before this task runs on the main thread, because
            // it may be gone when the answer comes.
            poster.post([this, collected, result = std::move(result)]() mutable {
                // The origin is read now and not when the request began, so a user who asked in
                // the meantime hears the result.
                feedArrived(*checking_, std::move(result), collected->tooLong,
                            std::move(collected->document));
            });
        });
}

// Ends every check, whatever came back. The origin arrives by value, so clearing checking_ does
// not lose it.
void AutoUpdateManager::feedArrived(Origin origin, HttpResult result, bool tooLong,
                                    std::string document) {
    // Both are cleared before the first possible return, so a failed check leaves the way free for
    // the next one.
    feedRequest_.reset();
    checking_.reset();
    auto failed = [&](const std::string& why) {
        s_.logger.log(kCheckFailed + why);
        if (origin == Origin::user) s_.speech.speak(kCheckFailed + why, Announcement::mustHear);
    };
    // Tested before the transfer's own error, so that a feed cut off at the limit is reported as
    // too long whatever the result says.
    if (tooLong) return failed(kFeedTooLong);
    if (result.error) return failed(result.error->description);
    if (result.status != 200) {
        return failed("the server answered with status " +
                      (result.status ? std::to_string(*result.status) : std::string("none")) + ".");
    }
    const ReleaseFeed feed = s_.feeds.read(document);
    if (feed.problem) return failed(*feed.problem);
    // Skipped entries are only logged; the remaining releases are still considered.
    for (const std::string& skipped : feed.skipped) s_.logger.log("Update feed: " + skipped);

    const auto newest = newestRelease(feed.releases, s_.settings.preRelease, s_.currentVersion);
    if (!newest) {
        s_.logger.log("No newer release than " + s_.currentVersion + ".");
        if (origin == Origin::user)
            s_.speech.speak(kUpToDateBefore + s_.currentVersion + kUpToDateAfter,
                            Announcement::mustHear);
        return;
    }
    s_.logger.log("Release " + newest->version + " found at " + newest->url);
    // The user gets a dialog and decides there. A scheduled check leaves a notification and, if
    // automatic installation is on, starts the download without asking.
    if (origin == Origin::user) return offer(*newest);
    announce(*newest);
    if (automaticallyInstalls()) download(*newest);
}

// The notification's action runs a new user check instead of offering this release directly, so
// the dialog shows what the feed holds at that moment.
void AutoUpdateManager::announce(const Release& release) {
    notification_ = s_.notifications.post(
        {kUpdateNotificationTitle, updateAvailableText(release.version), kUpdateNotificationAction},
        [this, alive = std::weak_ptr<int>(alive_)] {
            // Like a tray choice: it waits for a running scan or dialog.
            s_.whenIdle([this, alive] {
                // whenIdle may run this much later, so the manager's life is tested before any
                // member is used.
                if (alive.expired()) return;
                notification_.reset();
                checkForUpdates();
            });
        });
}

// The release is captured by value: the caller's copy is gone by the time a postponed dialog
// opens.
void AutoUpdateManager::offer(const Release& release) {
    s_.whenIdle([this, release, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        notification_.reset();  // the user has given the update attention
        AlertSpec alert;
        alert.message = kUpdateNotificationTitle;
        alert.informativeText = updateAvailableText(release.version);
        alert.buttons = {kUpdateInstall, kUpdateLater};
        const AlertResponse answer = s_.dialogs.runAlert(alert);
        s_.dialogs.returnFocus();
        // kUpdateInstall stands first in the button list, and this test depends on that order. Any
        // other answer ends here, and a later check can offer the release again.
        if (answer.button == kFirstButton) download(release);
    });
}

// Opens the target file and starts the transfer; the rest happens in downloaded(). Refusals before
// the request starts leave downloadRequest_ unset, so another attempt is possible.
void AutoUpdateManager::download(const Release& release) {
    // One download or installation at a time; a further call is ignored without a message.
    if (installing_ || downloadRequest_) return;
    if (!isSecureDownloadAddress(release.url)) {
        s_.logger.log(std::string(kNotSecure) + " (" + release.url + ")");
        s_.speech.speak(kNotSecure, Announcement::mustHear);
        return;
    }
    auto download = std::make_shared<Download>();
    download->release = release;
    const std::filesystem::path folder = s_.installer.downloadFolder();
    download->package = folder / packageFileName(release.version);
    // For example "orlo_2.3-1_amd64.deb.part". It lies in the same folder as the final name, so
    // renaming it later needs no copy across file systems.
    download->partial = folder / (download->package.filename().string() + ".part");
    std::error_code error;
    // The error is not examined here: if the folder is missing, opening the file fails and is
    // reported below.
    std::filesystem::create_directories(folder, error);
    // Truncation discards what an earlier, interrupted attempt left under this name.
    download->out.open(download->partial, std::ios::binary | std::ios::trunc);
    if (!download->out) {
        const std::string why = kCannotWrite + download->partial.string();
        s_.logger.log(why);
        s_.speech.speak(why, Announcement::mustHear);
        return;
    }
    s_.logger.log("Downloading " + release.url + " to " + download->partial.string());
    s_.speech.speak(kDownloading, Announcement::mustHear);

    HttpRequest request;
    request.url = release.url;
    request.timeout = kDownloadTimeout;
    request.idleTimeout = kDownloadIdle;
    request.secureOnly = true;
    downloadRequest_ = s_.http.startStreaming(
        std::move(request),
        [download](std::string_view piece) {
            // Never more than announced: a server cannot fill the disk.
            if (piece.size() > download->release.length - download->received) {
                // With 1000 bytes announced and 900 received, a piece of 100 is written and one of
                // 101 stops the transfer before any of it reaches the disk.
                download->longer = true;
                return false;
            }
            download->out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!download->out) {
                download->writeFailed = true;
                return false;
            }
            // Counted only after a good write, which also keeps the subtraction above from
            // wrapping.
            download->received += piece.size();
            return true;
        },
        [this, download, poster = tasks_.poster()](HttpResult result) {
            // Closed before the task is posted, so buffered bytes are flushed before the main
            // thread reads the file for verification.
            download->out.close();
            poster.post([this, download, result = std::move(result)]() mutable {
                downloaded(download, std::move(result));
            });
        });
}

// Runs the checks in order: size, writing, transfer, status, signature. The first that fails ends
// in refuse(), which deletes the partial file; the final name is given only after all have passed.
void AutoUpdateManager::downloaded(const std::shared_ptr<Download>& download, HttpResult result) {
    downloadRequest_.reset();
    const Release& release = download->release;
    // A short file counts as the wrong length only if the transfer itself succeeded; one broken
    // off by an error is reported with that error further down.
    if (download->longer ||
        (!result.error && result.status == 200 && download->received != release.length))
        return refuse(kWrongLength, download->partial);
    // A failed write also stops the transfer, so it is tested before result.error to name the
    // actual cause.
    if (download->writeFailed)
        return refuse(kCannotWrite + download->partial.string(), download->partial);
    if (result.error) return refuse(kDownloadFailed + result.error->description, download->partial);
    if (result.status != 200) {
        return refuse(kDownloadFailed + std::string("the server answered with status ") +
                          (result.status ? std::to_string(*result.status) : "none") + ".",
                      download->partial);
    }
    const auto signature = base64Decode(release.signature);
    // The signature is checked against the file on disk, the same one that is renamed and handed
    // over. A signature that is not valid base64 is refused in the same way.
    if (!signature || !s_.signatures.verifyFile(s_.trustedKey, download->partial, *signature))
        return refuse(kBadSignature, download->partial);

    std::error_code error;
    std::filesystem::rename(download->partial, download->package, error);
    if (error) return refuse(kCannotWrite + error.message(), download->partial);
    s_.logger.log("Update " + release.version + " verified: " + download->package.string());
    handOver(download->package, release.version);
}

// The common end of a failed download: the log gets the reason with the path, speech only the
// reason.
void AutoUpdateManager::refuse(const std::string& why, const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    s_.logger.log(why + " (" + file.string() + " deleted)");
    s_.speech.speak(why, Announcement::mustHear);
}

void AutoUpdateManager::handOver(const std::filesystem::path& package, const std::string& version) {
    // Without an installer the verified package stays where it is; the folder is opened and the
    // user is told how to go on.
    if (!s_.installer.canInstall()) {
        s_.installer.showFolder(package.parent_path());
        const std::string notice =
            kNoInstallerBefore + package.filename().string() + kNoInstallerAfter;
        s_.logger.log(notice + " (" + package.string() + ")");
        s_.speech.speak(notice, Announcement::mustHear);
        return;
    }
    // Blocks further downloads until the result has come back.
    installing_ = true;
    s_.logger.log("Installing " + package.string());
    s_.speech.speak(kInstalling, Announcement::mustHear);
    // alive is a Poster: it brings the result to the main thread, where installing_ is also read,
    // or drops it if the manager is gone.
    s_.installer.install(package, [this, version, alive = tasks_.poster()](InstallResult result) {
        alive.post([this, version, result = std::move(result)] {
            // Cleared for every outcome, so a cancelled or failed installation can be tried again.
            installing_ = false;
            std::string said;
            switch (result.outcome) {
                case InstallOutcome::installed:
                    said = kInstalledBefore + version + kInstalledAfter;
                    break;
                case InstallOutcome::cancelled:
                    said = kInstallCancelled;
                    break;
                case InstallOutcome::failed:
                    said = kInstallFailed + result.detail;
                    break;
            }
            s_.logger.log(said);
            s_.speech.speak(said, Announcement::mustHear);
        });
    });
}

}  // namespace orlo
