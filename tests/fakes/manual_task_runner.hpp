#pragma once

#include "core/support/task_runner.hpp"
#include "fakes/task_queue.hpp"

namespace orlo::fakes {

// Background work that waits until the test runs it, so a test can act while it is "running".
class ManualTaskRunner final : public TaskRunner {
  public:
    void run(std::function<void()> task) override { queue_.push(std::move(task)); }
    // Runs the queued tasks on the calling thread; returns how many ran.
    int runAll() { return queue_.runAll(); }
    std::size_t waiting() { return queue_.size(); }

  private:
    TaskQueue queue_;
};

}  // namespace orlo::fakes
