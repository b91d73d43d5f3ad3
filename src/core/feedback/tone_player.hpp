#pragma once

namespace orlo {

// The positional tone: pitch tells the height of an item, stereo place its horizontal place.
class TonePlayer {
  public:
    virtual ~TonePlayer() = default;
    TonePlayer() = default;
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Glides to the centre frequency (Hz) and pan (-1 left to +1 right) and sounds the tone;
    // returns once the tone has had 0.1 s, whether or not an audio device plays it.
    virtual void playTone(float frequency, float pan) = 0;
};

}  // namespace orlo
