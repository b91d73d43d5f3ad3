#pragma once

#include <string_view>

#include "platform/speech_synthesizer.hpp"

namespace orlo {

// The two ways Orlo speaks. Neither fails towards the caller.
class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    SpeechOutput() = default;
    SpeechOutput(const SpeechOutput&) = delete;
    SpeechOutput& operator=(const SpeechOutput&) = delete;

    // Speaks through the running screen reader, else through the synthesizer; the kind says
    // whether it replaces Orlo's earlier interruptible texts or must be heard whole.
    virtual void speak(std::string_view text, Announcement kind) = 0;
    // Always through the synthesizer, as a must-hear notice (errors and waiting notices);
    // logs and returns at once, the speaking is queued.
    virtual void speakWithSynthesizer(std::string_view text) = 0;
};

}  // namespace orlo
