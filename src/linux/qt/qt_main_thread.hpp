#pragma once

#include "platform/main_thread.hpp"

class QObject;

namespace orlo::linux_backend {

// Posts tasks to the Qt event loop of the thread that owns the given object.
class QtMainThread final : public MainThread {
  public:
    explicit QtMainThread(QObject& receiver) : receiver_(receiver) {}
    void post(std::function<void()> task) override;
    std::unique_ptr<Timer> postDelayed(std::chrono::milliseconds delay,
                                       std::function<void()> task) override;
    bool isCurrent() const override;

  private:
    QObject& receiver_;
};

}  // namespace orlo::linux_backend
