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
    platform->hotKeys_ = X11HotKeys::forApplication(platform->logger_, platform->mainThread_);
    if (!platform->hotKeys_) return nullptr;
    return platform;
}

LinuxPlatform::LinuxPlatform(QApplication& application)
    : logger_(XdgDirectories::documentsFolder(), [this] { return logToFile_.load(); }),
      mainThread_(application),
      resources_(findResourcesFolder()),
      preferences_(XdgDirectories::preferencesFile()),
      speechDispatcher_(logger_),
      orcaPresence_(&sessionBus_),
      orcaSay_(sessionBus_, speechDispatcher_),
      synthesizer_(speechDispatcher_),
      tray_(logger_),
      menus_(tray_),
      windows_(x11_),
      screen_(x11_),
      pointer_(x11_),
      scripts_(resources_.value_or(std::filesystem::path())),
      cursorWatcher_(resources_.value_or(std::filesystem::path()) / kCursorScript, "--watch") {
    tray_.setTitle(kTrayTitle);
}

// The hot keys and the tray go while Qt still runs; the runners join before the rest.
LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::quit() {
    QCoreApplication::quit();
}

std::optional<std::filesystem::path> LinuxPlatform::defaultShortcutsFile() {
    if (!resources_) return std::nullopt;
    return *resources_ / "Shortcuts.json";
}

}  // namespace orlo::linux_backend
