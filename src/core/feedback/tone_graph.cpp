#include "core/feedback/tone_graph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlo {

float PinkNoise::next() {
    // xorshift32: cheap, allocation-free white noise in [-1, 1).
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    const float white =
        static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
    b0_ = 0.99886f * b0_ + white * 0.0555179f;
    b1_ = 0.99332f * b1_ + white * 0.0750759f;
    b2_ = 0.96900f * b2_ + white * 0.1538520f;
    b3_ = 0.86650f * b3_ + white * 0.3104856f;
    b4_ = 0.55000f * b4_ + white * 0.5329522f;
    b5_ = -0.7616f * b5_ - white * 0.0168980f;
    const float pink = b0_ + b1_ + b2_ + b3_ + b4_ + b5_ + b6_ + white * 0.5362f;
    b6_ = white * 0.115926f;
    // The filter's gain is about 9; this brings its peaks to about the amplitude.
    return pink * 0.11f * amplitude_;
}

void Envelope::setSampleRate(double sampleRate) {
    // A stage in progress keeps its level and target and is retimed for the new rate.
    const double secondsLeft = static_cast<double>(remaining_) / sampleRate_;
    sampleRate_ = sampleRate;
    if (remaining_ > 0) enter(stage_, target_, secondsLeft);
}

void Envelope::enter(Stage stage, float target, double seconds) {
    stage_ = stage;
    target_ = target;
    remaining_ =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * sampleRate_)));
    step_ = (target - level_) / static_cast<float>(remaining_);
}

void Envelope::open() {
    // A new tone over a sounding one rises from where the level is, at the attack's rate.
    enter(Stage::attack, 1.0f, ToneSettings::attack * (1.0f - level_));
}

void Envelope::close() {
    if (stage_ == Stage::idle) return;
    enter(Stage::release, 0.0f, ToneSettings::release);
}

float Envelope::next() {
    if (remaining_ == 0) return level_;
    --remaining_;
    level_ = remaining_ == 0 ? target_ : level_ + step_;
    if (remaining_ == 0) {
        if (stage_ == Stage::attack) {
            enter(Stage::decay, ToneSettings::sustain, ToneSettings::decay);
        } else if (stage_ == Stage::decay) {
            stage_ = Stage::sustain;
        } else if (stage_ == Stage::release) {
            stage_ = Stage::idle;
        }
    }
    return level_;
}

void LinearRamp::rampTo(float target, std::size_t samples) {
    target_ = target;
    remaining_ = samples;
    if (samples == 0) {
        value_ = target;
        step_ = 0;
    } else {
        step_ = (target - value_) / static_cast<float>(samples);
    }
}

void LinearRamp::advance() {
    if (remaining_ == 0) return;
    --remaining_;
    value_ = remaining_ == 0 ? target_ : value_ + step_;
}

void BandPass::setSampleRate(double sampleRate, float bandwidth) {
    sampleRate_ = sampleRate;
    c_ = static_cast<float>(1.0 / std::tan(std::numbers::pi * bandwidth / sampleRate));
    a0_ = 1.0f / (1.0f + c_);
    b2_ = (c_ - 1.0f) * a0_;
}

void BandPass::setCentre(float frequency) {
    const float d =
        static_cast<float>(2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate_));
    b1_ = -c_ * d * a0_;
}

void BandPass::reset() {
    x1_ = x2_ = y1_ = y2_ = 0;
}

float BandPass::process(float input) {
    const float output = a0_ * (input - x2_) - b1_ * y1_ - b2_ * y2_;
    x2_ = x1_;
    x1_ = input;
    y2_ = y1_;
    // Flush values too small to hear, so a silent filter never runs on denormals.
    y1_ = std::fabs(output) < 1e-20f ? 0.0f : output;
    return output;
}

ToneGraph::ToneGraph(double sampleRate) : sampleRate_(sampleRate) {
    setSampleRate(sampleRate);
    filter_.setCentre(frequency_.value());
    updatePanGains(pan_.value());
}

void ToneGraph::setSampleRate(double sampleRate) {
    sampleRate_ = sampleRate;
    envelope_.setSampleRate(sampleRate);
    filter_.setSampleRate(sampleRate, ToneSettings::bandwidth);
    filter_.setCentre(frequency_.value());
}

void ToneGraph::startTone(float frequency, float pan) {
    // A position that is no number (an AI area of 1e36 makes an infinite height) gives no
    // tone at all: fed to the filter it would turn every later sample into noise at full scale.
    if (!std::isfinite(frequency) || !std::isfinite(pan)) return;
    // The filter is stable only below the Nyquist frequency.
    frequency = std::clamp(frequency, kLowestCentre, static_cast<float>(sampleRate_ * 0.45));
    const auto samples = static_cast<std::size_t>(std::lround(ToneSettings::ramp * sampleRate_));
    frequency_.rampTo(frequency, samples);
    pan_.rampTo(std::clamp(pan, -1.0f, 1.0f), samples);
    envelope_.open();
}

void ToneGraph::closeGate() {
    envelope_.close();
}

void ToneGraph::updatePanGains(float pan) {
    // Equal power: the two gains are cos and sin of one angle, so left² + right² = 1.
    const float angle = (pan + 1.0f) * static_cast<float>(std::numbers::pi / 4.0);
    leftGain_ = std::cos(angle);
    rightGain_ = std::sin(angle);
}

void ToneGraph::render(float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        if (frequency_.moving()) {
            frequency_.advance();
            filter_.setCentre(frequency_.value());
        }
        if (pan_.moving()) {
            pan_.advance();
            updatePanGains(pan_.value());
        }
        float band = filter_.process(noise_.next() * envelope_.next());
        if (!std::isfinite(band)) {
            // Whatever brought the filter there, it starts again from silence.
            filter_.reset();
            band = 0;
        }
        // Never louder than the tone itself can be, in any state.
        const float mixed = std::clamp(band * ToneSettings::mixerVolume, -kLoudest, kLoudest);
        out[2 * i] = mixed * leftGain_;
        out[2 * i + 1] = mixed * rightGain_;
    }
}

}  // namespace orlo
