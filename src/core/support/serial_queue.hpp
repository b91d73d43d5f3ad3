#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/support/task_runner.hpp"

namespace orlo {

// A background thread that runs queued tasks one after another in queueing order.
// Destruction runs the tasks still queued, then joins the thread.
class SerialQueue final : public TaskRunner {
  public:
    SerialQueue();
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    void run(std::function<void()> task) override { async(std::move(task)); }
    // Blocks until every task queued before this call has run.
    void waitUntilIdle();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace orlo
