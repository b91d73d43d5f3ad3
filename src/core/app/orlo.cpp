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

}  // namespace orlo
