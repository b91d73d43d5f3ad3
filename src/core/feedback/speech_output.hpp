#pragma once

#include <string_view>

namespace orlo {

// The two ways Orlo speaks. Neither fails towards the caller.
class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    SpeechOutput() = default;
    SpeechOutput(const SpeechOutput&) = delete;
    SpeechOutput& operator=(const SpeechOutput&) = delete;

    // Speaks through the running screen reader, else through the synthesizer.
    virtual void speak(std::string_view text) = 0;
    // Always through the synthesizer; logs and returns at once, the speaking is queued.
    virtual void speakWithSynthesizer(std::string_view text) = 0;
};

}  // namespace orlo
