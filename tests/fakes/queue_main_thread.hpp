#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "fakes/task_queue.hpp"
#include "platform/main_thread.hpp"

namespace orlo::fakes {

// A main thread that runs nothing until the test drains it, with a clock the test advances.
class QueueMainThread final : public MainThread {
  public:
    void post(std::function<void()> task) override { tasks_.push(std::move(task)); }
    std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds delay,
                                       std::function<void()> task) override {
        auto pending = std::make_shared<Pending>(Pending{now_ + delay, std::move(task)});
        timers_.push_back(pending);
        return std::make_unique<Handle>(pending);
    }
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    // Runs queued tasks, including those they post, until none is left; returns how many ran.
    int drain() { return tasks_.runAll(); }
    // Moves the clock on, running the timers that fall due in the order they fall due, and
    // draining the queue after each.
    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        drain();
        for (;;) {
            std::erase_if(timers_, [](const auto& timer) { return timer.expired(); });
            std::shared_ptr<Pending> next;
            for (const auto& weak : timers_) {
                auto timer = weak.lock();
                if (timer && !timer->fired && timer->due <= until &&
                    (!next || timer->due < next->due))
                    next = timer;
            }
            if (!next) break;
            now_ = next->due;
            next->fired = true;
            next->task();
            drain();
        }
        now_ = until;
    }

  private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> task;
        bool fired = false;
    };
    class Handle final : public Timer {
      public:
        explicit Handle(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}

      private:
        std::shared_ptr<Pending> pending_;  // the queue holds it weakly: gone means cancelled
    };

    std::thread::id owner_ = std::this_thread::get_id();
    TaskQueue tasks_;
    std::vector<std::weak_ptr<Pending>> timers_;
    std::chrono::milliseconds now_{0};
};

}  // namespace orlo::fakes
