#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/feedback/speech_output.hpp"

namespace orlo::fakes {

// Keeps what was spoken, through which entry, and which texts were must-hear notices.
class RecordingSpeech final : public SpeechOutput {
  public:
    void speak(std::string_view text, Announcement kind) override {
        std::lock_guard lock(mutex_);
        spoken_.emplace_back(text);
        kinds_.push_back(kind);
        if (kind == Announcement::mustHear) mustHear_.emplace_back(text);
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
    // The kind of each text given to speak, in order.
    std::vector<Announcement> kinds() const {
        std::lock_guard lock(mutex_);
        return kinds_;
    }
    // The texts given to speak as must-hear notices, in order.
    std::vector<std::string> mustHear() const {
        std::lock_guard lock(mutex_);
        return mustHear_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_;
    std::vector<std::string> synthesized_;
    std::vector<Announcement> kinds_;
    std::vector<std::string> mustHear_;
};

}  // namespace orlo::fakes
