#pragma once

#include <functional>

namespace orlo {

// The thread that owns all application state. Background completions (network, camera,
// speech queue) hand every write of shared state over through it.
class MainThread {
  public:
    virtual ~MainThread() = default;
    MainThread() = default;
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    // Queues the task to run later on the main thread, in posting order; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace orlo
