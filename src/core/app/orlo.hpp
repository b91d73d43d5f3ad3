#pragma once

#include <filesystem>
#include <optional>

#include "core/scan/navigation_state.hpp"
#include "core/settings/settings.hpp"
#include "core/support/file_logger.hpp"
#include "platform/main_thread.hpp"
#include "platform/preferences.hpp"
#include "platform/secret_store.hpp"

namespace orlo {

inline constexpr const char* kVersion = "0.1.0";

// The platform services one Orlo runs on; chosen in main (real backends) or by a test (fakes).
struct PlatformServices {
    MainThread& mainThread;
    Preferences& preferences;
    SecretStore& secrets;
    std::optional<std::filesystem::path> documentsFolder;
};

// The application object: owns the process-wide state (logger, settings, navigation state)
// and hands references to the parts that need them. Lives on the main thread.
class Orlo {
  public:
    explicit Orlo(PlatformServices services);

    Logger& logger() { return logger_; }
    FileLogger& fileLogger() { return logger_; }
    Settings& settings() { return settings_; }
    NavigationState& navigation() { return navigation_; }
    MainThread& mainThread() { return services_.mainThread; }

    // The first steps of start-up: load the settings and log that Orlo runs.
    void start();

  private:
    PlatformServices services_;
    FileLogger logger_;  // first: every other member may log
    Settings settings_;
    NavigationState navigation_;
};

}  // namespace orlo
