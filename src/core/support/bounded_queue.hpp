#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orlo {

// A fixed-size queue that any number of threads push to and one thread pops from, without
// locks or allocation (Dmitry Vyukov's bounded queue: each cell carries a sequence number
// telling whose turn it is). For handing messages to a real-time thread.
template <typename T, std::size_t Capacity>
class BoundedQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

  public:
    BoundedQueue() {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // False when the queue is full; the value is then dropped.
    bool push(const T& value) {
        std::size_t position = pushPosition_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead =
                static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
            if (lead == 0) {
                if (pushPosition_.compare_exchange_weak(position, position + 1,
                                                        std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;
            } else {
                position = pushPosition_.load(std::memory_order_relaxed);
            }
        }
    }

    // Only ever from the one consuming thread. False when empty.
    bool pop(T& value) {
        Cell& cell = cells_[popPosition_ & (Capacity - 1)];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence != popPosition_ + 1) return false;
        value = cell.value;
        cell.sequence.store(popPosition_ + Capacity, std::memory_order_release);
        ++popPosition_;
        return true;
    }

  private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value{};
    };
    std::array<Cell, Capacity> cells_;
    alignas(64) std::atomic<std::size_t> pushPosition_{0};
    alignas(64) std::size_t popPosition_ = 0;
};

}  // namespace orlo
