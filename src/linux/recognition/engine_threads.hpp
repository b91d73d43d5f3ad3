#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/recognition/tesseract_engine.hpp"

namespace orlo::linux_backend {

// A few threads, each with a Tesseract engine of its own that it loads once and keeps, that
// share out the runs of one picture: on two cores a window reads in about half the time. The
// engines load side by side in the background as soon as the threads start (measured: one
// after the other makes a one-shot scan about 90 ms slower); reading begins once the first
// is ready.
class EngineThreads {
  public:
    using Job = std::function<void(TesseractEngine&, std::size_t)>;

    EngineThreads(std::string language, std::size_t count);
    ~EngineThreads();
    EngineThreads(const EngineThreads&) = delete;
    EngineThreads& operator=(const EngineThreads&) = delete;

    // Starts the threads and the loading of their engines, once; returns at once.
    void start();
    // Start them if need be and wait until the first engine can read, or until every engine
    // has loaded; false when no engine could be loaded.
    bool waitUntilReady();
    bool waitUntilAllLoaded();
    std::size_t loadedEngines();

    // Runs job(engine, i) for every i below `count`, spread over the engines ready to read
    // (one that gets ready meanwhile joins in); returns when all are done. Calls from several
    // threads take turns.
    void forEach(std::size_t count, const Job& job);

  private:
    void work();

    const std::string language_;
    const std::size_t count_;
    std::mutex batchTurn_;  // one batch at a time

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t finishedLoading_ = 0;
    std::size_t loaded_ = 0;
    const Job* job_ = nullptr;  // the batch in progress
    std::size_t jobCount_ = 0;
    std::size_t nextIndex_ = 0;
    std::size_t jobsDone_ = 0;
    std::size_t batch_ = 0;             // counts batches, so a thread takes part in each only once
    std::vector<std::thread> threads_;  // guarded by mutex_
};

}  // namespace orlo::linux_backend
