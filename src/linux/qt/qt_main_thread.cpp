#include "linux/qt/qt_main_thread.hpp"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cassert>

namespace orlo::linux_backend {
namespace {

// A single-shot QTimer. The task may drop its own handle while it runs, inside the timer's
// signal: the timer is then stopped and cut off at once but deleted only later, by Qt.
class QtTimer final : public Timer {
  public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> task) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(task));
        timer_->start(delay);
    }
    ~QtTimer() override {
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        timer_->deleteLater();
    }

  private:
    QTimer* timer_;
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
