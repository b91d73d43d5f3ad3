#include "linux/recognition/thread_limit.hpp"

#include <omp.h>

namespace orlo::linux_backend {

void keepOpenMpOnThisThread() {
    // No nested level may be active, the outermost included: every team has one thread.
    omp_set_max_active_levels(0);
}

}  // namespace orlo::linux_backend
