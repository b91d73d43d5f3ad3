#pragma once

#include <vector>

#include "core/feedback/tone_player.hpp"

namespace orlo::fakes {

// Keeps every tone asked for, without sound or waiting.
class RecordingTonePlayer final : public TonePlayer {
  public:
    struct Tone {
        float frequency;
        float pan;
    };
    void playTone(float frequency, float pan) override { tones.push_back({frequency, pan}); }
    std::vector<Tone> tones;
};

}  // namespace orlo::fakes
