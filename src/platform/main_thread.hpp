#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orlo {

// A task waiting on the main thread's clock; destroying the handle cancels it if it has not run.
class Timer {
  public:
    virtual ~Timer() = default;
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
};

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
    // Runs the task on the main thread once the delay has passed, unless the handle is gone by
    // then. Main thread only.
    [[nodiscard]] virtual std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds delay,
                                                             std::function<void()> task) = 0;
    // Whether the caller runs on the main thread; for the checks of main-thread-only code.
    virtual bool isCurrent() const = 0;
};

}  // namespace orlo
