#pragma once

#include <functional>

namespace orlo {

// Somewhere off the main thread to run slow work (reading a picture, asking the keyring).
class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Queues the task; tasks run one after another in queueing order. Callable from any thread.
    virtual void run(std::function<void()> task) = 0;
};

}  // namespace orlo
