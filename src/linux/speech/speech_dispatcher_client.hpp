#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/support/logger.hpp"
#include "linux/speech/speech_voice.hpp"
#include "platform/speech_synthesizer.hpp"

namespace orlo::linux_backend {

// Orlo's own speech through speech-dispatcher (libspeechd): one connection for interruptible
// texts and one for must-hear notices, so that cancelling the first never cuts the second.
// Both speak at message priority, which the screen reader's own messages queue behind
// instead of cancelling, and which never cancels them either.
//
// The connections open on first use; a daemon that went away is reconnected on the next
// text, at most one attempt a second, and a run of failures is logged once. Every call into
// libspeechd runs on the client's own worker thread: a daemon without audio output stops
// answering, and libspeechd then waits forever, so callers only ever wait for a bounded time.
class SpeechDispatcherClient {
  public:
    // The voice to speak with at that moment; nothing means speech-dispatcher's defaults.
    using VoiceSource = std::function<std::optional<SpeechVoice>()>;

    explicit SpeechDispatcherClient(Logger& logger, VoiceSource voice = {});
    // Waits up to a second for the worker; a worker stuck in a hung daemon is left behind.
    ~SpeechDispatcherClient();
    SpeechDispatcherClient(const SpeechDispatcherClient&) = delete;
    SpeechDispatcherClient& operator=(const SpeechDispatcherClient&) = delete;

    // Queues the text and returns at once.
    void say(std::string_view text, Announcement kind);
    // Queues the text and waits until the daemon took it: nothing on success, else what went
    // wrong. A daemon that takes longer than the time-out is no failure: the text stays queued
    // and is spoken when the daemon answers (a failure then is logged like one of say).
    std::optional<std::string> sayAndWait(std::string_view text, Announcement kind,
                                          std::chrono::milliseconds timeout);
    // Drops the texts of that kind still queued here and cancels what the daemon says or
    // has queued of them; returns at once.
    void stop(Announcement kind);
    void stopAll();

    struct State;

  private:
    std::shared_ptr<State> state_;  // shared with the worker, which may outlive this object
};

}  // namespace orlo::linux_backend
