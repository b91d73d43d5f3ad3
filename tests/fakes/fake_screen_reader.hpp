#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen_reader.hpp"

namespace orlo::fakes {

// A screen reader switched on and off by the test; keeps every text handed to it and
// answers with the result the test chose.
class FakeScreenReader final : public ScreenReaderPresence, public ScreenReaderSay {
  public:
    bool isRunning() override {
        ++presenceChecks;
        return running;
    }
    Result speak(std::string_view text, Announcement kind) override {
        std::lock_guard lock(mutex_);
        said_.emplace_back(text);
        kinds_.push_back(kind);
        return answer;
    }
    std::vector<std::string> said() const {
        std::lock_guard lock(mutex_);
        return said_;
    }
    std::vector<Announcement> kinds() const {
        std::lock_guard lock(mutex_);
        return kinds_;
    }

    std::atomic<bool> running = false;
    std::atomic<int> presenceChecks = 0;
    Result answer;  // set before the test speaks

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> said_;
    std::vector<Announcement> kinds_;
};

}  // namespace orlo::fakes
