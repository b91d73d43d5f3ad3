#pragma once

#include <string_view>

namespace orlo {

// The system's text-to-speech voice.
class SpeechSynthesizer {
  public:
    virtual ~SpeechSynthesizer() = default;
    SpeechSynthesizer() = default;
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    // Queues the text to be spoken and returns at once; failures are logged, never reported.
    virtual void startSpeaking(std::string_view text) = 0;
};

}  // namespace orlo
