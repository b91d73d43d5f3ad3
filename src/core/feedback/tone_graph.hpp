#pragma once

#include <cstddef>
#include <cstdint>

namespace orlo {

// The tone's settings, as the player is built with them.
struct ToneSettings {
    static constexpr float noiseAmplitude = 1.0f;
    static constexpr float attack = 0.05f;            // seconds
    static constexpr float decay = 0.05f;             // seconds
    static constexpr float sustain = 0.8f;            // of the peak
    static constexpr float release = 0.05f;           // seconds
    static constexpr float startFrequency = 2000.0f;  // Hz, the filter's centre before any tone
    static constexpr float bandwidth = 100.0f;        // Hz
    static constexpr float mixerVolume = 1.0f;
    static constexpr float ramp = 0.1f;  // seconds for frequency and pan to reach a new value
};

// Pink noise (-3 dB per octave) from a white noise source through Paul Kellet's refined
// filter, scaled so that its peaks stay near the amplitude.
class PinkNoise {
  public:
    explicit PinkNoise(float amplitude, std::uint32_t seed = 0x2545F491u)
        : amplitude_(amplitude), state_(seed) {}
    float next();

  private:
    float amplitude_;
    std::uint32_t state_;
    float b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0, b4_ = 0, b5_ = 0, b6_ = 0;
};

// A linear attack-decay-sustain-release envelope driven by a gate. Stages last whole numbers
// of samples and end exactly on their level: from silence the peak comes after `attack`, the
// sustain level `decay` later, and a closed gate is silent exactly `release` later.
class Envelope {
  public:
    void setSampleRate(double sampleRate);
    void open();
    void close();
    float next();
    float level() const { return level_; }

  private:
    enum class Stage { idle, attack, decay, sustain, release };
    void enter(Stage stage, float target, double seconds);

    Stage stage_ = Stage::idle;
    float level_ = 0;
    float target_ = 0;
    float step_ = 0;
    std::size_t remaining_ = 0;
    double sampleRate_ = 48000;
};

// A value that moves linearly to a new target over a number of samples.
class LinearRamp {
  public:
    explicit LinearRamp(float value) : value_(value) {}
    void rampTo(float target, std::size_t samples);
    // Moves one sample's step towards the target.
    void advance();
    float value() const { return value_; }
    bool moving() const { return remaining_ > 0; }

  private:
    float value_;
    float target_ = 0;
    float step_ = 0;
    std::size_t remaining_ = 0;
};

// A 2nd-order Butterworth band-pass (the bilinear transform of the 1st-order Butterworth
// low-pass moved to the band) with a fixed bandwidth in hertz and a movable centre.
class BandPass {
  public:
    void setSampleRate(double sampleRate, float bandwidth);
    void setCentre(float frequency);
    float process(float input);
    // Forgets the signal so far.
    void reset();

  private:
    double sampleRate_ = 48000;
    float c_ = 0;  // depends on the bandwidth only
    float a0_ = 0, b1_ = 0, b2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The lowest centre a tone may ask for, and the loudest sample the graph ever gives.
inline constexpr float kLowestCentre = 20.0f;
inline constexpr float kLoudest = ToneSettings::noiseAmplitude * ToneSettings::mixerVolume;

// The tone's whole signal chain: pink noise -> envelope -> band-pass -> mixer -> equal-power
// panner, with the centre frequency and the pan ramped linearly to each tone's values.
// Renders into a buffer, so the same graph serves the sound card and the tests. Not
// thread-safe: the owner hands it events on the rendering thread.
class ToneGraph {
  public:
    explicit ToneGraph(double sampleRate = 48000);

    // Keeps every value (centre, pan, envelope) and only retunes the timing constants.
    void setSampleRate(double sampleRate);
    double sampleRate() const { return sampleRate_; }
    // Ramps centre and pan from where they are to the tone's values and opens the gate.
    void startTone(float frequency, float pan);
    void closeGate();
    // Interleaved stereo, left then right.
    void render(float* interleavedStereo, std::size_t frames);

    float centreFrequency() const { return frequency_.value(); }
    float pan() const { return pan_.value(); }
    float envelopeLevel() const { return envelope_.level(); }

  private:
    void updatePanGains(float pan);

    double sampleRate_;
    PinkNoise noise_{ToneSettings::noiseAmplitude};
    Envelope envelope_;
    BandPass filter_;
    LinearRamp frequency_{ToneSettings::startFrequency};
    LinearRamp pan_{0.0f};
    float leftGain_ = 0, rightGain_ = 0;
};

}  // namespace orlo
