#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace orlo::fakes {

// Tasks queued from any thread and run on the test's thread when it says so.
class TaskQueue {
  public:
    void push(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Runs queued tasks, including those they queue, until none is left; returns how many ran.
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
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace orlo::fakes
