/*
 * Forwards the synthesizer interface to the speech-dispatcher client, which queues the work for
 * its own thread.
 */
#pragma once

#include "linux/speech/speech_dispatcher_client.hpp"
#include "platform/speech_synthesizer.hpp"

namespace orlo::linux_backend {

// The synthesizer as Orlo's own speech-dispatcher connections.
class SpeechDispatcherSynthesizer final : public SpeechSynthesizer {
  public:
    explicit SpeechDispatcherSynthesizer(SpeechDispatcherClient& client) : client_(client) {}

    void startSpeaking(std::string_view text, Announcement kind) override {
        client_.say(text, kind);
    }
    // Background texts share the interruptible connection, so they stop too.
    void stopInterruptible() override { client_.stop(Announcement::interruptible); }
    void stopAll() override { client_.stopAll(); }

  private:
    // Only borrowed: the client must outlive this object.
    SpeechDispatcherClient& client_;
};

}  // namespace orlo::linux_backend
