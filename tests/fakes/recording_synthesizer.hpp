#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/speech_synthesizer.hpp"

namespace orlo::fakes {

// Keeps every text given to the synthesizer.
class RecordingSynthesizer final : public SpeechSynthesizer {
  public:
    void startSpeaking(std::string_view text) override {
        std::lock_guard lock(mutex_);
        spoken_.emplace_back(text);
    }
    std::vector<std::string> spoken() const {
        std::lock_guard lock(mutex_);
        return spoken_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_;
};

}  // namespace orlo::fakes
