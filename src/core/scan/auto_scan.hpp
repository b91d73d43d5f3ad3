#pragma once

#include <chrono>
#include <memory>

#include "core/scan/navigation_state.hpp"
#include "core/shortcuts/command_table.hpp"
#include "core/support/logger.hpp"
#include "platform/click_monitor.hpp"
#include "platform/main_thread.hpp"

namespace orlo {

inline constexpr const char* kLeftClickDetected = "Left mouse click detected.";
// Long enough for the clicked application to redraw before the picture is taken.
inline constexpr std::chrono::milliseconds kAutoScanDelay{500};

// "Auto Scan": while on, each left click anywhere is logged, and while a result is navigated
// the scan of the same target runs again half a second later. Main thread only.
class AutoScan {
  public:
    AutoScan(ClickMonitor& clicks, MainThread& mainThread, NavigationState& navigation,
             CommandTable& commands, Logger& logger)
        : clicks_(clicks),
          mainThread_(mainThread),
          navigation_(navigation),
          commands_(commands),
          logger_(logger) {}

    // Watches the clicks while `on`, and not at all otherwise; one watch however often it is
    // called.
    void follow(bool on);
    bool watching() const { return watch_ != nullptr; }

  private:
    void clicked();

    ClickMonitor& clicks_;
    MainThread& mainThread_;
    NavigationState& navigation_;
    CommandTable& commands_;
    Logger& logger_;
    std::unique_ptr<Timer> pending_;  // before the watch: no click arrives while it goes
    std::unique_ptr<ClickWatch> watch_;
};

}  // namespace orlo
