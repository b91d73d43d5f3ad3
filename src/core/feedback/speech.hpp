#pragma once

#include "core/feedback/speech_output.hpp"
#include "core/support/logger.hpp"
#include "platform/screen_reader.hpp"
#include "platform/speech_synthesizer.hpp"

namespace orlo {

inline constexpr const char* kSpeakLogPrefix = "Speak: ";
inline constexpr const char* kOutputErrorLogPrefix = "Output Error: ";
inline constexpr const char* kSynthesizerLogPrefix = "Speak with synthesizer: ";

// Orlo's speech: through the running screen reader when there is one, else the synthesizer;
// every utterance is logged. Safe to call from any thread.
//
// Two kinds of announcement: an interruptible one first drops what Orlo's own voice still says
// or has queued of that kind (a screen reader interrupts its own messages itself), a must-hear
// one only queues. The stop key silences both, and only Orlo's own voice.
class Speech final : public SpeechOutput {
  public:
    Speech(ScreenReaderPresence& presence, ScreenReaderSay& say, SpeechSynthesizer& synthesizer,
           Logger& logger);

    void speak(std::string_view text, Announcement kind) override;
    void speakWithSynthesizer(std::string_view text) override;
    // The user's stop key: everything Orlo's own voice says or has queued is dropped.
    void silence();

  private:
    void synthesize(std::string_view text, Announcement kind);

    ScreenReaderPresence& presence_;
    ScreenReaderSay& say_;
    SpeechSynthesizer& synthesizer_;
    Logger& logger_;
};

}  // namespace orlo
