#include "core/feedback/speech.hpp"

#include <string>

#include "core/support/utf8.hpp"

namespace orlo {

namespace {
// Printed when a failed hand-over described nothing: the log says "nil" then.
constexpr const char* kNoErrorInformation = "nil";
}  // namespace

Speech::Speech(ScreenReaderPresence& presence, ScreenReaderSay& say, SpeechSynthesizer& synthesizer,
               Logger& logger)
    : presence_(presence), say_(say), synthesizer_(synthesizer), logger_(logger) {}

void Speech::speak(std::string_view text, Announcement kind) {
    // Text from outside (an AI answer, a library's error message) may hold stray bytes that
    // neither the screen reader nor the synthesizer can say.
    if (!isValidUtf8(text)) {
        speak(withInvalidUtf8Replaced(text), kind);
        return;
    }
    // Whichever way this text goes, an older one of Orlo's own voice must not go on talking.
    if (kind == Announcement::interruptible || kind == Announcement::answerBegins ||
        kind == Announcement::background) {
        synthesizer_.stopInterruptible();
    }
    const bool ownVoice =
        kind == Announcement::answerBegins || kind == Announcement::answerContinues;
    if (ownVoice || !presence_.isRunning()) {
        synthesize(text, kind);
        return;
    }
    // A failed hand-over is only logged: the synthesizer is not tried, so that the screen
    // reader and the synthesizer never talk over each other.
    const auto result = say_.speak(text, kind);
    if (result.text) {
        logger_.log(std::string(kSpeakLogPrefix) + *result.text);
    } else {
        logger_.log(std::string(kOutputErrorLogPrefix) +
                    (result.error.empty() ? kNoErrorInformation : result.error));
    }
}

void Speech::speakWithSynthesizer(std::string_view text) {
    if (!isValidUtf8(text)) {
        speakWithSynthesizer(withInvalidUtf8Replaced(text));
        return;
    }
    synthesize(text, Announcement::mustHear);
}

void Speech::silence() {
    synthesizer_.stopAll();
}

void Speech::synthesize(std::string_view text, Announcement kind) {
    logger_.log(std::string(kSynthesizerLogPrefix).append(text));
    synthesizer_.startSpeaking(text, kind);
}

}  // namespace orlo
