#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/screen_reader.hpp"

namespace orlo::linux_backend {

class SessionBus;

inline constexpr const char* kOrcaProcessName = "orca";
inline constexpr const char* kOrcaBusName = "org.gnome.Orca.Service";

// Orca running for this user: a process of this user whose name is exactly "orca", or a
// client owning Orca's D-Bus name (Orca 49 and later, whatever its process is called).
//
// Asked on every speak, so it stays cheap: a found Orca's pid is remembered and re-checked
// with one read of /proc/<pid>/comm (a few microseconds). Only when no Orca is known are all
// processes listed and the bus asked, and that answer "no Orca" is kept for one second: a key
// held down repeats some 30 times a second, while Orca takes seconds to start, so the first
// utterance after Orca starts goes to it at most one second late. An Orca that quits is seen
// on the next call.
class OrcaPresence final : public ScreenReaderPresence {
  public:
    // procRoot: where the process table is (tests point it elsewhere); bus may be null.
    explicit OrcaPresence(SessionBus* bus, std::string procRoot = "/proc",
                          std::chrono::milliseconds absenceLifetime = std::chrono::seconds(1));

    bool isRunning() override;

  private:
    bool isOrcaProcess(long pid) const;
    long findOrcaProcess() const;

    SessionBus* bus_;
    std::string procRoot_;
    std::chrono::milliseconds absenceLifetime_;
    unsigned userId_;
    std::atomic<long> knownPid_{0};
    // steady_clock nanoseconds until which "not running" stands without a new search.
    std::atomic<std::int64_t> absentUntil_{0};
};

}  // namespace orlo::linux_backend
