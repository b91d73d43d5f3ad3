#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/speech_synthesizer.hpp"

namespace orlo {

// Tells whether the user's screen reader is running.
class ScreenReaderPresence {
  public:
    virtual ~ScreenReaderPresence() = default;
    ScreenReaderPresence() = default;
    ScreenReaderPresence(const ScreenReaderPresence&) = delete;
    ScreenReaderPresence& operator=(const ScreenReaderPresence&) = delete;

    // True while the screen reader runs for this user; cheap enough to ask on every key press.
    virtual bool isRunning() = 0;
};

// The "say" hand-over: gives one text to the running screen reader to announce.
class ScreenReaderSay {
  public:
    // What the hand-over answered: its text result, or none and what went wrong.
    struct Result {
        std::optional<std::string> text;
        std::string error;  // empty when nothing described the failure
    };

    virtual ~ScreenReaderSay() = default;
    ScreenReaderSay() = default;
    ScreenReaderSay(const ScreenReaderSay&) = delete;
    ScreenReaderSay& operator=(const ScreenReaderSay&) = delete;

    // Hands the text over and blocks until the screen reader took it (bounded by a time-out).
    // A must-hear text is queued where the screen reader's next message cannot cut it.
    virtual Result speak(std::string_view text, Announcement kind) = 0;
};

}  // namespace orlo
