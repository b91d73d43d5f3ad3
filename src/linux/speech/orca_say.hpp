#pragma once

#include <chrono>

#include "linux/speech/speech_dispatcher_client.hpp"
#include "platform/screen_reader.hpp"

namespace orlo::linux_backend {

class SessionBus;

// The "say" hand-over to Orca, in process (starting a helper program would cost every
// navigation key a process start). The result is the text handed over.
//
// An interruptible text goes to Orca's PresentMessage over D-Bus where the running Orca
// offers it (Orca 49 and later): Orca presents it like its own messages, which interrupt
// what Orca is saying, in Orca's voice. Without that service it goes to Orlo's own
// speech-dispatcher connection, as is a background text (Orca would let it cut its own
// speech). A must-hear text never goes to PresentMessage, since Orca's
// next message would cut it: it is queued on Orlo's notice connection (in Orca's voice, see
// the client's voice source), where Orca's messages wait behind it.
class OrcaSay final : public ScreenReaderSay {
  public:
    OrcaSay(SessionBus& bus, SpeechDispatcherClient& speechDispatcher,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    Result speak(std::string_view text, Announcement kind) override;

  private:
    SessionBus& bus_;
    SpeechDispatcherClient& speechDispatcher_;
    std::chrono::milliseconds timeout_;
};

}  // namespace orlo::linux_backend
