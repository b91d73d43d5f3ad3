#pragma once

#include "core/support/task_runner.hpp"

namespace orlo::fakes {

// Background work run at once on the calling thread, for tests that do not look between.
class InlineTaskRunner final : public TaskRunner {
  public:
    void run(std::function<void()> task) override { task(); }
};

}  // namespace orlo::fakes
