/*
 * Checks that the fixed-size queue refuses values when full and pops when empty, and that several
 * pushing threads and one popping thread exchange every value exactly once, in each producer's
 * order.
 */
#include "core/support/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orlo {
namespace {

TEST(BoundedQueue, RefusesWhenFullAndKeepsOrder) {
    BoundedQueue<int, 4> queue;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
    EXPECT_FALSE(queue.push(4));
    int value = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, i);
    }
    EXPECT_FALSE(queue.pop(value));
    EXPECT_TRUE(queue.push(5));  // the cells are reused after wrapping
    ASSERT_TRUE(queue.pop(value));
    EXPECT_EQ(value, 5);
}

TEST(BoundedQueue, ManyProducersLoseAndDuplicateNothing) {
    constexpr int kProducers = 4, kEach = 20000;
    BoundedQueue<int, 64> queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            // A refused push leaves the value with the producer, which yields and offers the same
            // one again until the consumer has made room.
            for (int i = 0; i < kEach; ++i)
                while (!queue.push(p * kEach + i)) std::this_thread::yield();
        });
    }
    std::vector<int> next(kProducers, 0);  // each producer's values arrive in its order
    int received = 0, value = 0;
    while (received < kProducers * kEach) {
        if (!queue.pop(value)) {
            std::this_thread::yield();
            continue;
        }
        // The value names its origin: 45000 / 20000 = 2 and 45000 % 20000 = 5000, so a gap, repeat
        // or swap fails the comparison.
        const int producer = value / kEach;
        ASSERT_EQ(value % kEach, next[producer]);
        ++next[producer];
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_FALSE(queue.pop(value));
}

}  // namespace
}  // namespace orlo
