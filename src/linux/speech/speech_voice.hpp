#pragma once

#include <optional>
#include <string>

namespace orlo::linux_backend {

// A voice for speech-dispatcher in its own units: what is set, the rest stays the daemon's.
struct SpeechVoice {
    std::optional<int> rate;     // -100 … 100
    std::optional<int> pitch;    // -100 … 100
    std::optional<int> volume;   // -100 … 100
    std::string outputModule;    // empty: the daemon's default module
    std::string language;        // "en", "en-us"; empty: the daemon's default
    std::string synthesisVoice;  // a voice name of the module; empty: the module's default

    bool operator==(const SpeechVoice&) const = default;
};

}  // namespace orlo::linux_backend
