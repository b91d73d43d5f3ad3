/*
 * Worker threads each load an engine, then claim job indices from a shared batch. forEach
 * publishes the batch under mutex_ and sleeps; workers run the jobs unlocked, and whichever
 * completes the last one wakes the caller. One condition variable serves loading, new batches,
 * completion and shutdown, so each wait tests its own predicate.
 */
#include "linux/recognition/engine_threads.hpp"

#include <algorithm>
#include <exception>

#include "linux/recognition/thread_limit.hpp"

namespace orlo::linux_backend {

EngineThreads::EngineThreads(std::string language, std::size_t count)
    : language_(std::move(language)), count_(std::max<std::size_t>(1, count)) {}

EngineThreads::~EngineThreads() {
    {
        // Set under the lock, so that a worker between testing its predicate and sleeping cannot
        // miss the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void EngineThreads::start() {
    const std::lock_guard lock(mutex_);
    while (threads_.size() < count_) threads_.emplace_back([this] { work(); });
}

bool EngineThreads::waitUntilReady() {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
        lock.unlock();
        start();
        lock.lock();
    }
    // With two threads, one failed load gives finishedLoading_ 1 against 2 and the wait goes on; a
    // second failure ends it with false.
    changed_.wait(lock, [this] { return loaded_ > 0 || finishedLoading_ == threads_.size(); });
    return loaded_ > 0;
}

bool EngineThreads::waitUntilAllLoaded() {
    start();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finishedLoading_ == count_; });
    return loaded_ > 0;
}

std::size_t EngineThreads::loadedEngines() {
    const std::lock_guard lock(mutex_);
    return loaded_;
}

void EngineThreads::forEach(std::size_t count, const Job& job) {
    if (count == 0 || !waitUntilReady()) return;
    // Held through the wait below, which releases only mutex_, so a second caller cannot replace
    // job_ while workers still use it.
    const std::lock_guard turn(batchTurn_);
    std::unique_lock lock(mutex_);
    job_ = &job;
    jobCount_ = count;
    nextIndex_ = 0;
    jobsDone_ = 0;
    ++batch_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return jobsDone_ == jobCount_; });
    job_ = nullptr;
}

void EngineThreads::work() {
    keepOpenMpOnThisThread();
    TesseractEngine engine(language_);
    std::unique_lock lock(mutex_);
    ++finishedLoading_;
    if (engine.loaded()) ++loaded_;
    changed_.notify_all();
    if (!engine.loaded()) return;

    // An engine that gets ready while a batch is being read joins it.
    std::size_t lastBatch = 0;
    while (true) {
        // Without the batch comparison, a worker that finds no index left would spin until the
        // others finish.
        changed_.wait(lock, [&] { return stopping_ || (job_ && batch_ != lastBatch); });
        if (stopping_) return;
        lastBatch = batch_;
        while (nextIndex_ < jobCount_) {
            const std::size_t index = nextIndex_++;
            const Job& job = *job_;
            lock.unlock();
            try {
                job(engine, index);
            } catch (const std::exception&) {
                // A run OpenCV or Tesseract cannot handle is left out; the others still count.
            }
            lock.lock();
            // A job that threw counts as done too, or forEach would wait forever.
            if (++jobsDone_ == jobCount_) changed_.notify_all();
        }
    }
}

}  // namespace orlo::linux_backend
