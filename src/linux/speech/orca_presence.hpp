#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen_reader.hpp"

namespace orlo::linux_backend {

class SessionBus;

inline constexpr const char* kOrcaProcessName = "orca";

// Orca running in this graphical session: a process of this user whose name is exactly
// "orca", or the owner of Orca's D-Bus service name (Orca 49 and later, whatever its process
// is called), in either case on this session's X display. The same user may have another
// session (a second seat, a remote desktop) whose Orca speaks elsewhere; sessions of one user
// may even share one D-Bus bus, so the display in the process's environment decides. An Orca
// whose environment names no display counts, as does any Orca when Orlo itself has none.
//
// Asked on every speak, so it stays cheap: a found Orca's pid is remembered and re-checked
// with one read of /proc/<pid>/comm (a few microseconds). Only when no Orca is known are all
// processes listed and the bus asked, and that answer "no Orca" is kept for one second: a key
// held down repeats some 30 times a second, while Orca takes seconds to start, so the first
// utterance after Orca starts goes to it at most one second late. An Orca that quits is seen
// on the next call.
class OrcaPresence final : public ScreenReaderPresence {
  public:
    // procRoot: where the process table is (tests point it elsewhere); bus may be null;
    // display: this session's X display, by default $DISPLAY.
    explicit OrcaPresence(SessionBus* bus, std::string procRoot = "/proc",
                          std::chrono::milliseconds absenceLifetime = std::chrono::seconds(1),
                          std::optional<std::string> display = std::nullopt);

    bool isRunning() override;

  private:
    bool isOrcaProcess(long pid) const;
    bool inThisSession(long pid) const;
    long findOrcaProcess() const;
    bool busServiceInThisSession() const;

    SessionBus* bus_;
    std::string procRoot_;
    std::chrono::milliseconds absenceLifetime_;
    std::string display_;  // normalised; empty when Orlo has none
    unsigned userId_;
    std::atomic<long> knownPid_{0};
    // steady_clock nanoseconds until which "not running" stands without a new search.
    std::atomic<std::int64_t> absentUntil_{0};
};

// The display of a DISPLAY value reduced to what names it: ":1", "unix:1.0" and ":1.2" are
// all ":1"; a host other than the local one is kept ("remote:1").
std::string normalisedDisplay(std::string_view display);

}  // namespace orlo::linux_backend
