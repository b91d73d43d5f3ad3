/*
 * Records speech calls without making a sound, in two lists behind one mutex: the texts alone, and
 * a log that mixes texts, prefixed with their kind, with stops. A stop only adds to the log and
 * removes no text, so speaking "Hi" as background and then stopping all leaves "Hi" in the first
 * list and "background: Hi", "stop all" in the second.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/speech_synthesizer.hpp"

namespace orlo::fakes {

// Keeps every text given to the synthesizer, and in `events` every text and stop in order
// ("interruptible: Line 1", "mustHear: Please wait", "answerBegins: First.", "stop
// interruptible", "stop all").
class RecordingSynthesizer final : public SpeechSynthesizer {
  public:
    void startSpeaking(std::string_view text, Announcement kind) override {
        // One lock covers both appends, so texts from several threads have the same order in both
        // lists.
        std::lock_guard lock(mutex_);
        spoken_.emplace_back(text);
        events_.push_back(kindName(kind) + ": " + std::string(text));
    }
    void stopInterruptible() override {
        std::lock_guard lock(mutex_);
        events_.emplace_back("stop interruptible");
    }
    void stopAll() override {
        std::lock_guard lock(mutex_);
        events_.emplace_back("stop all");
    }
    std::vector<std::string> spoken() const {
        std::lock_guard lock(mutex_);
        return spoken_;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    static std::string kindName(Announcement kind) {
        switch (kind) {
            case Announcement::interruptible:
                return "interruptible";
            case Announcement::mustHear:
                return "mustHear";
            case Announcement::answerBegins:
                return "answerBegins";
            case Announcement::answerContinues:
                return "answerContinues";
            case Announcement::background:
                return "background";
        }
        // Reached only by a value outside the cases above; without a default label, compilers can
        // warn when an enumerator is not handled.
        return "unknown";
    }

    mutable std::mutex mutex_;
    std::vector<std::string> spoken_;
    std::vector<std::string> events_;
};

}  // namespace orlo::fakes
