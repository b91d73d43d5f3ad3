#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/logger.hpp"
#include "linux/speech/speech_voice.hpp"

namespace orlo::linux_backend {

// Orca's default voice and speech server from the text of its user settings file, mapped
// onto speech-dispatcher the way Orca's own speech-dispatcher backend maps them: rate
// 0 … 100 (Orca's 50) to 2 × rate − 98, average pitch 0 … 10 (5) to 20 × pitch − 90, gain
// 0 … 10 (10) to 15 × gain − 35, each clamped as Orca clamps it. The active profile's voices
// win over the general ones. Nothing, with the reason in problem, when the text is no such
// settings file.
std::optional<SpeechVoice> voiceFromOrcaSettings(std::string_view json, std::string* problem);

// Orca's user settings file ($XDG_DATA_HOME/orca/user-settings.conf, by default under
// ~/.local/share), read again only when it changed. A missing or unreadable file means
// speech-dispatcher's defaults, logged once until the file changes. Safe from any thread.
class OrcaVoiceSettings {
  public:
    explicit OrcaVoiceSettings(Logger& logger, std::filesystem::path file = defaultFile());

    // Orca's voice, or nothing for the defaults.
    std::optional<SpeechVoice> voice();

    static std::filesystem::path defaultFile();

  private:
    Logger& logger_;
    std::filesystem::path file_;
    std::mutex mutex_;
    bool read_ = false;
    std::optional<std::filesystem::file_time_type> modified_;  // of the text last read
    std::uintmax_t size_ = 0;
    std::optional<SpeechVoice> voice_;
};

}  // namespace orlo::linux_backend
