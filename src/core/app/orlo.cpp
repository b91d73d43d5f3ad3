#include "core/app/orlo.hpp"

namespace orlo {

Orlo::Orlo(PlatformServices services)
    : services_(std::move(services)),
      // The flag lives in the settings, constructed right after; the logger reads it only
      // when something is logged.
      logger_(services_.documentsFolder, [this] { return settings_.logEnabled.load(); }),
      settings_(services_.preferences, services_.secrets, logger_) {}

void Orlo::start() {
    settings_.load();
    logger_.log(std::string("Orlo ") + kVersion + " started");
}

void Orlo::attachCommands(CommandServices services) {
    shortcuts_ = std::make_unique<ShortcutStore>(services_.preferences, logger_,
                                                 std::move(services.defaultShortcutsFile));
    commands_ = std::make_unique<CommandTable>(*shortcuts_, services.hotKeys, navigation_,
                                               services.speech, logger_);
}

}  // namespace orlo
