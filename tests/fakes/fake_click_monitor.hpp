#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/click_monitor.hpp"

namespace orlo::fakes {

// Clicks the test makes: each goes to every watch alive at that moment. Counts the watches
// ever started, so a test sees a second one started over the first.
class FakeClickMonitor final : public ClickMonitor {
  public:
    std::unique_ptr<ClickWatch> watchLeftClicks(std::function<void()> clicked) override {
        ++started;
        if (refuse) return nullptr;
        auto callback = std::make_shared<std::function<void()>>(std::move(clicked));
        watches_.push_back(callback);
        return std::make_unique<Watch>(std::move(callback));
    }

    // A left click somewhere on the screen.
    void click() {
        std::vector<std::shared_ptr<std::function<void()>>> alive;
        for (const auto& weak : watches_)
            if (auto watch = weak.lock()) alive.push_back(watch);
        for (const auto& watch : alive) (*watch)();
    }
    int watching() const {
        int count = 0;
        for (const auto& weak : watches_) count += weak.expired() ? 0 : 1;
        return count;
    }

    bool refuse = false;
    int started = 0;

  private:
    class Watch final : public ClickWatch {
      public:
        explicit Watch(std::shared_ptr<std::function<void()>> callback)
            : callback_(std::move(callback)) {}

      private:
        std::shared_ptr<std::function<void()>> callback_;  // held weakly by the monitor
    };
    std::vector<std::weak_ptr<std::function<void()>>> watches_;
};

}  // namespace orlo::fakes
