#include "linux/qt/qt_main_thread.hpp"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cassert>

namespace orlo::linux_backend {
namespace {

// A single-shot QTimer; Qt stops it when it is destroyed, so the task never runs after that.
class QtTimer final : public Timer {
  public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> task) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(task));
        timer_.start(delay);
    }

  private:
    QTimer timer_;
};

}  // namespace

void QtMainThread::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&receiver_, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<Timer> QtMainThread::postDelayed(std::chrono::milliseconds delay,
                                                 std::function<void()> task) {
    // A QTimer fires on the thread that created it.
    assert(isCurrent() && "timers are set on the main thread");
    return std::make_unique<QtTimer>(delay, std::move(task));
}

bool QtMainThread::isCurrent() const {
    return QThread::currentThread() == receiver_.thread();
}

}  // namespace orlo::linux_backend
