#include "linux/qt/qt_main_thread.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cassert>
#include <memory>

namespace orlo::linux_backend {
namespace {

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

// The wake-up event is allocated by the posting thread and read here after Qt's own locks,
// which ThreadSanitizer cannot see; the task itself crosses under the queue's mutex.
#if defined(__SANITIZE_THREAD__)
#define ORLO_READS_QT_HAND_OVER __attribute__((no_sanitize("thread")))
#else
#define ORLO_READS_QT_HAND_OVER
#endif

// Lives on the receiver's thread and runs one queued task per wake-up event.
class QtMainThread::WakeReceiver final : public QObject {
  public:
    explicit WakeReceiver(QtMainThread& owner) : owner_(owner) {}
    ORLO_READS_QT_HAND_OVER bool event(QEvent* event) override {
        if (event->type() != kWake) return QObject::event(event);
        owner_.runOne();
        return true;
    }
    static constexpr QEvent::Type kWake = QEvent::User;

  private:
    QtMainThread& owner_;
};

QtMainThread::QtMainThread(QObject& receiver)
    : receiver_(receiver), wakeReceiver_(std::make_unique<WakeReceiver>(*this)) {
    wakeReceiver_->moveToThread(receiver_.thread());
}

QtMainThread::~QtMainThread() = default;

void QtMainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (wakePending_) return;
        wakePending_ = true;
    }
    QCoreApplication::postEvent(wakeReceiver_.get(), new QEvent(WakeReceiver::kWake));
}

// One task per wake-up, and a new wake-up posted before it runs while others wait: a task
// that opens a dialog runs a nested event loop, and the tasks behind it must run in there.
void QtMainThread::runOne() {
    std::function<void()> task;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            wakePending_ = false;
            return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
        more = !tasks_.empty();
        wakePending_ = more;
    }
    if (more) QCoreApplication::postEvent(wakeReceiver_.get(), new QEvent(WakeReceiver::kWake));
    task();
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
