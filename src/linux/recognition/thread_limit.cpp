#include "linux/recognition/thread_limit.hpp"

#include <unistd.h>

#include <cstdlib>

namespace orlo::linux_backend {

void ensureSingleOpenMpThread(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
    if (setenv("OMP_THREAD_LIMIT", "1", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Still here: the re-execution failed, so run on with the slower default.
}

}  // namespace orlo::linux_backend
