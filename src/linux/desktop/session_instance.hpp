#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/logger.hpp"

namespace orlo::linux_backend {

// This copy's claim on its graphical session: a name on the session bus, one per X display,
// whose owner is the copy of Orlo that runs there. The newest copy wins, but only within one
// session: a copy on another display or another bus never hears of it.
class SessionInstance {
  public:
    // What a test may change; the defaults are Orlo's.
    struct Options {
        // How long the older copy has to quit when asked before it is ended.
        std::chrono::milliseconds patience{2000};
        // Whose calls are obeyed; this process's user unless set.
        std::optional<uid_t> trustedUser;
    };

    // Hands the file (made absolute) to the copy running in this session; false when there is
    // none or it did not take it.
    static bool handFileToRunningCopy(const std::filesystem::path& file, Logger& logger);

    // Asks the older copy in this session to quit, ends it only when it does not within the
    // patience, and owns the session's name. The callbacks run on the thread that builds this
    // object, from the GLib main context that Qt's event loop dispatches.
    SessionInstance(Logger& logger, std::function<void()> onQuit,
                    std::function<void(std::filesystem::path)> onOpenFile);
    SessionInstance(Logger& logger, std::function<void()> onQuit,
                    std::function<void(std::filesystem::path)> onOpenFile, Options options);
    ~SessionInstance();  // releases the name
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    // Whether this copy got the session's name (it runs on without, but cannot be reached).
    bool ownsName() const;

    // The bus name of the session on this X display (as DISPLAY spells it): ":0", ":0.0" and
    // "unix:0" are one display and share a name; distinct displays never do.
    static std::string busNameFor(std::string_view display);
    static constexpr const char* kObjectPath = "/org/orlo/Orlo";
    static constexpr const char* kInterface = "org.orlo.Orlo";

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orlo::linux_backend
