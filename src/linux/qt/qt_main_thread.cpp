#include "linux/qt/qt_main_thread.hpp"

#include <QMetaObject>
#include <QObject>

namespace orlo::linux_backend {

void QtMainThread::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&receiver_, std::move(task), Qt::QueuedConnection);
}

}  // namespace orlo::linux_backend
