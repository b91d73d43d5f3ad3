#include "linux/qt/qt_main_thread.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cassert>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace orlo::linux_backend {
namespace {

// Qt's queue hands a task over under locks ThreadSanitizer cannot see (Qt is not built with
// it); the wrapper tells it that everything the poster did happens before the task runs.
std::function<void()> withHandOver(std::function<void()> task) {
#if defined(__SANITIZE_THREAD__)
    auto handed = std::make_shared<std::function<void()>>(std::move(task));
    __tsan_release(handed.get());
    return [handed] {
        __tsan_acquire(handed.get());
        (*handed)();
    };
#else
    return task;
#endif
}

// A single-shot QTimer, a child of the main thread's receiver. The task may drop its own
// handle while it runs, inside the timer's signal: the timer is then stopped and cut off at
// once but deleted only later, by Qt. Any other time it is deleted at once: a later deletion
// would never come once the event loop has ended, as it has when Orlo's features go at quit.
class QtTimer final : public Timer {
  public:
    QtTimer(QObject& parent, std::chrono::milliseconds delay, std::function<void()> task)
        : timer_(new QTimer(&parent)), firing_(std::make_shared<bool>(false)) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [task = std::move(task), firing = firing_] {
                             *firing = true;
                             task();
                             *firing = false;
                         });
        timer_->start(delay);
    }
    ~QtTimer() override {
        if (!timer_) return;  // gone with its parent
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        if (*firing_)
            timer_->deleteLater();
        else
            delete timer_;
    }

  private:
    QPointer<QTimer> timer_;
    std::shared_ptr<bool> firing_;  // shared with the running task, which may outlive this
};

}  // namespace

void QtMainThread::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&receiver_, withHandOver(std::move(task)), Qt::QueuedConnection);
}

std::unique_ptr<Timer> QtMainThread::postDelayed(std::chrono::milliseconds delay,
                                                 std::function<void()> task) {
    // A QTimer fires on the thread that created it.
    assert(isCurrent() && "timers are set on the main thread");
    return std::make_unique<QtTimer>(receiver_, delay, std::move(task));
}

bool QtMainThread::isCurrent() const {
    return QThread::currentThread() == receiver_.thread();
}

}  // namespace orlo::linux_backend
