#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/support/logger.hpp"

namespace orlo::linux_backend {

// The rule that the copy of Orlo started last wins: every older process of the same user that
// runs the same executable file is killed. Other programs, whatever their name, are never
// touched.
class SingleInstance {
  public:
    // The processes to end: same user, same executable file (also when it was replaced on disk
    // since they started), started before this one.
    static std::vector<pid_t> olderCopies();
    // Kills the older copies without asking them and waits up to `patience` for them to be gone,
    // so that the keys they held are free again. Logs each one.
    static void endOlderCopies(Logger& logger,
                               std::chrono::milliseconds patience = std::chrono::seconds(1));
};

}  // namespace orlo::linux_backend
