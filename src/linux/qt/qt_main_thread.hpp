#pragma once

#include "platform/main_thread.hpp"

#include <deque>
#include <memory>
#include <mutex>

class QObject;

namespace orlo::linux_backend {

// Posts tasks to the Qt event loop of the thread that owns the given object. The tasks wait in
// a queue of Orlo's own, under a standard mutex; Qt only carries an empty wake-up event. A task
// handed through Qt's queue would cross threads under Qt's locks, which ThreadSanitizer cannot
// see, so every posted task looked raced.
class QtMainThread final : public MainThread {
  public:
    explicit QtMainThread(QObject& receiver);
    ~QtMainThread() override;
    void post(std::function<void()> task) override;
    std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds delay,
                                       std::function<void()> task) override;
    bool isCurrent() const override;

  private:
    class WakeReceiver;
    void runOne();

    QObject& receiver_;
    std::unique_ptr<WakeReceiver> wakeReceiver_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;  // under mutex_
    bool wakePending_ = false;                 // under mutex_
};

}  // namespace orlo::linux_backend
