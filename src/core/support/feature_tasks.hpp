#pragma once

#include <memory>

#include "platform/main_thread.hpp"

namespace orlo {

// One feature's way onto the main thread: what it posted, or set a timer for, is dropped
// instead of run once the feature is gone, so a late answer never reaches freed memory.
class FeatureTasks final : public MainThread {
  public:
    // A copy of the feature's way onto the main thread for work on other threads: unlike the
    // feature, it may be kept and used after the feature is gone (the task is then dropped).
    class Poster {
      public:
        void post(std::function<void()> task) const;

      private:
        friend class FeatureTasks;
        Poster(MainThread& mainThread, std::weak_ptr<int> alive)
            : mainThread_(&mainThread), alive_(std::move(alive)) {}
        MainThread* mainThread_;  // the platform's, which outlives every feature
        std::weak_ptr<int> alive_;
    };

    explicit FeatureTasks(MainThread& mainThread) : mainThread_(mainThread) {}
    ~FeatureTasks() override = default;

    void post(std::function<void()> task) override;
    std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds delay,
                                       std::function<void()> task) override;
    bool isCurrent() const override { return mainThread_.isCurrent(); }
    Poster poster() const { return Poster(mainThread_, alive_); }

  private:
    std::function<void()> guarded(std::function<void()> task) const;

    MainThread& mainThread_;
    // Only its weak copies travel with the tasks; they are checked on the main thread, where
    // the feature is also destroyed, so the check and the destruction never race.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orlo
