/*
 * Runs tasks on one worker thread; mutex_ guards the queue and both flags, and changed_ wakes the
 * worker as well as those waiting for idleness.
 */
#include "core/support/serial_queue.hpp"

namespace orlo {

SerialQueue::SerialQueue() : worker_([this] { work(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // A task that is running has already left tasks_, so running_ must be tested too. Calling this
    // from a task would wait forever.
    changed_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

void SerialQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, and everything queued has run
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        // Unlocked while the task runs, so that it and other threads can queue more.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace orlo
