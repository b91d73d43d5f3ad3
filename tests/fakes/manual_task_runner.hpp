#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/support/task_runner.hpp"

namespace orlo::fakes {

// Background work that waits until the test runs it, so a test can act while it is "running".
class ManualTaskRunner final : public TaskRunner {
  public:
    void run(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Runs the queued tasks on the calling thread; returns how many ran.
    int runAll() {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return ran;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++ran;
        }
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace orlo::fakes
