#include "linux/qt/qt_main_thread.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace orlo::linux_backend {
namespace {

// Runs Qt's event loop until the condition holds or the time is up.
bool runEventsUntil(const std::function<bool()>& done, int milliseconds = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct QtMainThreadTest : ::testing::Test {
    QtMainThread mainThread{*QCoreApplication::instance()};
};

TEST_F(QtMainThreadTest, PostsFromAnyThreadRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    bool onMain = true;
    std::thread other([&] {
        EXPECT_FALSE(mainThread.isCurrent());
        for (int i = 0; i < 3; ++i) {
            mainThread.post([&, i] {
                onMain = onMain && mainThread.isCurrent();
                order.push_back(i);
            });
        }
    });
    other.join();
    EXPECT_TRUE(mainThread.isCurrent());
    ASSERT_TRUE(runEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

TEST_F(QtMainThreadTest, TimerFiresOnceAfterItsDelayUnlessItsHandleIsGone) {
    int fired = 0, cancelled = 0;
    QElapsedTimer clock;
    clock.start();
    auto timer = mainThread.postDelayed(std::chrono::milliseconds(50), [&] { ++fired; });
    auto dropped = mainThread.postDelayed(std::chrono::milliseconds(10), [&] { ++cancelled; });
    dropped.reset();
    ASSERT_TRUE(runEventsUntil([&] { return fired == 1; }));
    EXPECT_GE(clock.elapsed(), 45);
    runEventsUntil([] { return false; }, 100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
}

// A task may end its own timer while it runs (a wait that settles drops its time limit).
TEST_F(QtMainThreadTest, TaskMayDropItsOwnTimer) {
    std::unique_ptr<Timer> timer;
    bool ran = false;
    timer = mainThread.postDelayed(std::chrono::milliseconds(1), [&] {
        timer.reset();
        ran = true;
    });
    ASSERT_TRUE(runEventsUntil([&] { return ran; }));
    runEventsUntil([] { return false; }, 50);  // the timer's late deletion runs here
    EXPECT_FALSE(timer);
}

// Features drop their timers when Orlo quits, after Qt's event loop has ended, when a deletion
// left to that loop would never run: a dropped timer is gone at once.
TEST_F(QtMainThreadTest, TimerDroppedOutsideItsTaskIsDeletedAtOnce) {
    auto timers = [] {
        return QCoreApplication::instance()
            ->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)
            .size();
    };
    const auto before = timers();
    bool ran = false;
    auto timer = mainThread.postDelayed(std::chrono::hours(1), [&] { ran = true; });
    EXPECT_EQ(timers(), before + 1);
    timer.reset();
    EXPECT_EQ(timers(), before);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orlo::linux_backend
