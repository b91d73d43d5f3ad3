#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_thread.hpp"

namespace orlo::fakes {

// A main thread that runs nothing until the test drains it.
class QueueMainThread final : public MainThread {
  public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Runs queued tasks, including those they post, until none is left; returns how many ran.
    int drain() {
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

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace orlo::fakes
