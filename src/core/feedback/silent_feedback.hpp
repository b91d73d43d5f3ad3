#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio_output.hpp"
#include "platform/screen_reader.hpp"
#include "platform/speech_synthesizer.hpp"

namespace orlo {

// No screen reader and no voice: what Orlo speaks through until its real speech backends are
// attached (and in tests that do not care). Speech still logs every utterance.
class SilentSpeechBackends final : public ScreenReaderPresence,
                                   public ScreenReaderSay,
                                   public SpeechSynthesizer {
  public:
    bool isRunning() override { return false; }
    Result speak(std::string_view) override { return {std::nullopt, "no screen reader"}; }
    void startSpeaking(std::string_view) override {}
};

// No sound device: the tone player's output until the real one is attached.
class SilentAudioOutput final : public AudioOutput {
  public:
    std::vector<Device> outputDevices() override { return {}; }
    void setDevice(std::string_view) override {}
    std::optional<std::string> start(AudioSource&) override { return "no audio output attached"; }
    void stop() override {}
};

}  // namespace orlo
