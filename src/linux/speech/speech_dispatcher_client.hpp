#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/support/logger.hpp"

namespace orlo::linux_backend {

// Orlo's one connection to speech-dispatcher (libspeechd), opened on first use and reopened
// when the daemon went away. Every call into libspeechd runs on the client's own worker
// thread: a daemon without audio output stops answering, and libspeechd then waits forever,
// so callers only ever wait for a bounded time.
class SpeechDispatcherClient {
  public:
    // SPD_TEXT for the synthesizer's own speech, SPD_MESSAGE for text meant to queue behind
    // the screen reader's messages instead of cutting them off.
    enum class Priority { text, message };

    explicit SpeechDispatcherClient(Logger& logger);
    // Waits up to a second for the worker; a worker stuck in a hung daemon is left behind.
    ~SpeechDispatcherClient();
    SpeechDispatcherClient(const SpeechDispatcherClient&) = delete;
    SpeechDispatcherClient& operator=(const SpeechDispatcherClient&) = delete;

    // Queues the text and returns at once. The first failure of a run of failures is logged.
    void say(std::string_view text, Priority priority);
    // Queues the text and waits until the daemon took it: nothing on success, else what went
    // wrong (also when the daemon did not answer within the time-out).
    std::optional<std::string> sayAndWait(std::string_view text, Priority priority,
                                          std::chrono::milliseconds timeout);

    struct State;

  private:
    std::shared_ptr<State> state_;  // shared with the worker, which may outlive this object
};

}  // namespace orlo::linux_backend
