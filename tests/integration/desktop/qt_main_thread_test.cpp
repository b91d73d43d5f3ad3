#include "linux/qt/qt_main_thread.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Many threads at once: every task runs once, each thread's tasks in the order posted.
TEST_F(QtMainThreadTest, ConcurrentPostsAllRunOnceInEachThreadsOrder) {
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                mainThread.post([&, t, i] {
                    seen[static_cast<size_t>(t)].push_back(i);
                    ++total;
                });
            }
        });
    }
    // The main thread runs tasks while the others still post.
    runEventsUntil([&] { return total == kThreads * kPosts; }, 10000);
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(runEventsUntil([&] { return total == kThreads * kPosts; }));
    std::vector<int> expected(kPosts);
    for (int i = 0; i < kPosts; ++i) expected[static_cast<size_t>(i)] = i;
    for (const auto& one : seen) EXPECT_EQ(one, expected);
}

// A task that opens a dialog runs a nested event loop; tasks posted behind it run in there,
// or the dialog would wait on work that waits on the dialog.
TEST_F(QtMainThreadTest, TasksBehindOneInANestedLoopRunInsideIt) {
    bool laterRanInside = false, nestedEnded = false;
    QEventLoop* nested = nullptr;
    std::thread other([&] {
        mainThread.post([&] {
            QEventLoop loop;
            nested = &loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            nested = nullptr;
            nestedEnded = true;
        });
        mainThread.post([&] {
            laterRanInside = nested != nullptr;
            if (nested) nested->quit();
        });
    });
    other.join();
    ASSERT_TRUE(runEventsUntil([&] { return nestedEnded; }, 5000));
    EXPECT_TRUE(laterRanInside);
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
