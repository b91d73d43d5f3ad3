/*
 * Builds the Linux backends as members of one object and hands them to each other. Callers go
 * through create, which constructs the platform and then adds the hot keys, since these borrow its
 * session bus, logger and main thread. Members are initialised in the header's declaration order
 * and destroyed in reverse, whatever the order of the initialiser list.
 */
#include "linux/platform/linux_platform.hpp"

#include <QApplication>

#include "core/scan/voiceover_cursor.hpp"
#include "linux/resources/resource_folder.hpp"
#include "linux/xdg/xdg_directories.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kTrayTitle = "Orlo";

}  // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::create(QApplication& application) {
    // The hot keys log through the platform's logger, so they come once it exists.
    auto platform = std::unique_ptr<LinuxPlatform>(new LinuxPlatform(application));
    platform->hotKeys_ = FocusKeepingHotKeys::forApplication(
        platform->sessionBus_, platform->logger_, platform->mainThread_);
    // The platform is destroyed again here, so one that create returns has hot keys for hotKeys()
    // to dereference.
    if (!platform->hotKeys_) return nullptr;
    return platform;
}

// The logger's lambda reads logToFile_ at each call, so writeLogToFile takes effect on a running
// logger. Without a resources folder, scripts_ gets an empty path and autostart_ gets nullopt for
// its entry.
LinuxPlatform::LinuxPlatform(QApplication& application)
    : logger_(XdgDirectories::documentsFolder(), [this] { return logToFile_.load(); }),
      mainThread_(application),
      resources_(findResourcesFolder()),
      preferences_(XdgDirectories::preferencesFile()),
      orcaPresence_(&sessionBus_),
      orcaVoice_(logger_),
      // While Orca runs, Orlo's own voice is Orca's, so that both sound alike.
      speechDispatcher_(logger_,
                        [this]() -> std::optional<SpeechVoice> {
                            if (!orcaPresence_.isRunning()) return std::nullopt;
                            return orcaVoice_.voice();
                        }),
      orcaSay_(sessionBus_, speechDispatcher_),
      synthesizer_(speechDispatcher_),
      stopSpeechKey_(logger_, mainThread_),
      tray_(logger_),
      menus_(tray_),
      windows_(x11_),
      screen_(x11_),
      pointer_(x11_),
      scripts_(resources_.value_or(std::filesystem::path())),
      cursorWatcher_(resources_.value_or(std::filesystem::path()) / kCursorScript, "--watch"),
      realtimeScreen_(realtimeX11_),
      realtimeTexts_(TesseractRecognizer::Options{.engines = 1}),
      cameras_(logger_),
      classifier_(texts_, logger_),
      autostart_(fileWriter_, XdgAutostartEntry::defaultFolder(),
                 resources_ ? std::optional(*resources_ / kAutostartEntryName) : std::nullopt,
                 XdgAutostartEntry::runningOrlo()),
      clicks_(logger_),
      notifications_(sessionBus_, logger_),
      installer_(logger_, PkexecPackageInstaller::systemPkexec(),
                 PkexecPackageInstaller::userDownloadFolder()) {
    tray_.setTitle(kTrayTitle);
}

// The hot keys and the tray go while Qt still runs; the runners join before the rest.
LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::quit() {
    QCoreApplication::quit();
}

std::optional<std::filesystem::path> LinuxPlatform::defaultShortcutsFile() {
    // Nothing means that no resources folder was found; whether the file exists in it is not
    // checked here.
    if (!resources_) return std::nullopt;
    return *resources_ / "Shortcuts.json";
}

}  // namespace orlo::linux_backend
