#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"

namespace orlo::fakes {

// Keeps what was spoken, and through which entry.
class RecordingSpeech final : public SpeechOutput {
  public:
    void speak(std::string_view text) override {
        std::lock_guard lock(mutex_);
        spoken_.emplace_back(text);
    }
    void speakWithSynthesizer(std::string_view text) override {
        std::lock_guard lock(mutex_);
        synthesized_.emplace_back(text);
    }
    std::vector<std::string> spoken() const {
        std::lock_guard lock(mutex_);
        return spoken_;
    }
    std::vector<std::string> synthesized() const {
        std::lock_guard lock(mutex_);
        return synthesized_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_;
    std::vector<std::string> synthesized_;
};

}  // namespace orlo::fakes
