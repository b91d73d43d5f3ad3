#pragma once

#include "linux/speech/speech_dispatcher_client.hpp"
#include "platform/speech_synthesizer.hpp"

namespace orlo::linux_backend {

// The synthesizer as speech-dispatcher's default voice, at text priority: a newer text of
// Orlo's own replaces one still being spoken, as a synthesizer does when it starts anew.
class SpeechDispatcherSynthesizer final : public SpeechSynthesizer {
  public:
    explicit SpeechDispatcherSynthesizer(SpeechDispatcherClient& client) : client_(client) {}

    void startSpeaking(std::string_view text) override {
        client_.say(text, SpeechDispatcherClient::Priority::text);
    }

  private:
    SpeechDispatcherClient& client_;
};

}  // namespace orlo::linux_backend
