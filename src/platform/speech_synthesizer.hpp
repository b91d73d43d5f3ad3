#pragma once

#include <string_view>

namespace orlo {

// What an announcement may do to Orlo's own speech that is still playing or queued. It never
// touches the screen reader's speech: Orlo stops only what it said itself.
enum class Announcement {
    // Navigation texts, scan results and answers: each one replaces what Orlo still says or
    // has queued of this kind, so that a burst of keys is heard as its last text.
    interruptible,
    // Errors and notices the user must hear: queued behind what is playing, never cut by the
    // screen reader's next message nor by Orlo's next interruptible text; only the user's
    // stop key silences them.
    mustHear,
    // The first sentence of an answer that is still arriving: replaces what Orlo still says,
    // as an interruptible text does, but always in Orlo's own voice, so that the sentences
    // after it can queue behind it (a screen reader cuts each message with its next one).
    answerBegins,
    // The answer's next sentences: queued behind the ones before them, and cut with them by
    // the next interruptible text.
    answerContinues,
    // Words Orlo found without a key being pressed (a watched window's new text): replaces
    // Orlo's earlier texts as an interruptible one does, but waits behind the screen reader's
    // speech instead of cutting it, so that a busy window never drowns the screen reader.
    background,
};

// The system's text-to-speech voice, as Orlo's own connection to it.
class SpeechSynthesizer {
  public:
    virtual ~SpeechSynthesizer() = default;
    SpeechSynthesizer() = default;
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    // Queues the text to be spoken and returns at once; failures are logged, never reported.
    virtual void startSpeaking(std::string_view text, Announcement kind) = 0;
    // Drops the interruptible texts Orlo's voice is saying or has queued; returns at once.
    virtual void stopInterruptible() = 0;
    // Drops everything Orlo's voice is saying or has queued (the user asked for silence);
    // returns at once.
    virtual void stopAll() = 0;
};

}  // namespace orlo
