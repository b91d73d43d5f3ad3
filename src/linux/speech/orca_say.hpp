#pragma once

#include <chrono>

#include "linux/speech/speech_dispatcher_client.hpp"
#include "platform/screen_reader.hpp"

namespace orlo::linux_backend {

class SessionBus;

// The "say" hand-over to Orca, in process (starting a helper program would cost every
// navigation key a process start): Orca's PresentMessage over D-Bus where the running Orca
// offers it (Orca 49 and later), else speech-dispatcher at message priority, which Orca's own
// speech queues behind instead of cutting off. The result is the text handed over.
class OrcaSay final : public ScreenReaderSay {
  public:
    OrcaSay(SessionBus& bus, SpeechDispatcherClient& speechDispatcher,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    Result speak(std::string_view text) override;

  private:
    SessionBus& bus_;
    SpeechDispatcherClient& speechDispatcher_;
    std::chrono::milliseconds timeout_;
};

}  // namespace orlo::linux_backend
