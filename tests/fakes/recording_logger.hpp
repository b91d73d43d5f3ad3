/*
 * Appends messages to one list under a mutex, so code on other threads can log while the test
 * reads.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/support/logger.hpp"

namespace orlo::fakes {

// Keeps every logged message for the test to read.
class RecordingLogger final : public Logger {
  public:
    void log(std::string_view message) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message);
    }
    // Returns a copy, since a reference would be read after the lock is gone.
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Compares whole messages: after "save failed" is logged, contains("save") is false.
    bool contains(std::string_view message) const {
        std::lock_guard lock(mutex_);
        return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
    }
    std::size_t count(std::string_view message) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(messages_.begin(), messages_.end(), message));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace orlo::fakes
