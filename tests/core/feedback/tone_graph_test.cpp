#include "core/feedback/tone_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "spectrum.hpp"

namespace orlo {
namespace {

constexpr double kRate = 48000;

std::size_t samples(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// Renders the given time and returns the interleaved stereo samples.
std::vector<float> render(ToneGraph& graph, double seconds) {
    std::vector<float> buffer(2 * samples(seconds));
    graph.render(buffer.data(), buffer.size() / 2);
    return buffer;
}

std::vector<float> channel(const std::vector<float>& stereo, int which) {
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i + which];
    return mono;
}

double energy(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return sum;
}

float peak(const std::vector<float>& samples) {
    float highest = 0;
    for (float s : samples) highest = std::max(highest, std::fabs(s));
    return highest;
}

TEST(ToneGraph, SpectrumPeaksAtTheToneFrequency) {
    // The heights navigation maps to: top (1100 Hz), middle (600 Hz), bottom (100 Hz).
    for (const double frequency : {100.0, 600.0, 1100.0}) {
        ToneGraph graph(kRate);
        graph.startTone(static_cast<float>(frequency), 0.0f);
        render(graph, 0.2);  // past the glide from 2000 Hz and the attack
        const auto left = channel(render(graph, 8.0), 0);

        // Pink noise carries equal power per octave, so on a logarithmic axis the band shows
        // where its centre is; per hertz its 1/f slope would pull a 100 Hz band's top to 88 Hz.
        const double found = testing::peakFrequencyPerOctave(left, kRate, 40, 4000);
        EXPECT_NEAR(found, frequency, 0.1 * frequency);
    }
}

TEST(ToneGraph, PanSplitsThePowerByTheEqualPowerLaw) {
    double centreTotal = 0;
    for (const float pan : {0.0f, -1.0f, -0.5f, 0.5f, 1.0f}) {
        ToneGraph graph(kRate);
        graph.startTone(600, pan);
        render(graph, 0.2);
        const auto stereo = render(graph, 1.0);
        const double left = energy(channel(stereo, 0)), right = energy(channel(stereo, 1));
        const double angle = (pan + 1) * std::numbers::pi / 4;

        EXPECT_NEAR(left / (left + right), std::cos(angle) * std::cos(angle), 1e-3) << pan;
        if (pan == 0.0f) centreTotal = left + right;
        EXPECT_NEAR((left + right) / centreTotal, 1.0, 1e-3) << "total power moves at pan " << pan;
    }
}

TEST(ToneGraph, EnvelopeRisesDecaysHoldsAndFallsSilent) {
    ToneGraph graph(kRate);
    graph.startTone(600, 0);
    render(graph, 0.025);
    EXPECT_NEAR(graph.envelopeLevel(), 0.5, 0.01);
    render(graph, 0.025);
    EXPECT_EQ(graph.envelopeLevel(), 1.0f);  // attack done
    render(graph, 0.05);
    EXPECT_NEAR(graph.envelopeLevel(), 0.8, 1e-6);  // decay done: sustain
    const float sustainPeak = peak(render(graph, 0.3));
    EXPECT_NEAR(graph.envelopeLevel(), 0.8, 1e-6);

    graph.closeGate();
    render(graph, 0.025);
    EXPECT_NEAR(graph.envelopeLevel(), 0.4, 0.01);
    render(graph, 0.025);
    EXPECT_EQ(graph.envelopeLevel(), 0.0f);  // silent 0.05 s after the gate closed
    // What still sounds is the band-pass ringing out the last, already quiet, samples
    // (its time constant is 1 / (pi * 100 Hz), about 3 ms).
    EXPECT_LT(peak(render(graph, 0.01)), 0.05f * sustainPeak);
    render(graph, 0.02);
    EXPECT_LT(peak(render(graph, 0.1)), 1e-4f * sustainPeak);
}

TEST(ToneGraph, SuccessiveTonesGlideFromThePreviousOne) {
    ToneGraph graph(kRate);
    // The first tone glides from the filter's start and the centre.
    EXPECT_EQ(graph.centreFrequency(), 2000.0f);
    EXPECT_EQ(graph.pan(), 0.0f);
    graph.startTone(1100, -1);  // top left
    render(graph, 0.05);
    EXPECT_NEAR(graph.centreFrequency(), 1550, 1);
    EXPECT_NEAR(graph.pan(), -0.5, 0.01);
    render(graph, 0.05);
    graph.closeGate();
    render(graph, 0.1);
    EXPECT_EQ(graph.centreFrequency(), 1100.0f);
    EXPECT_EQ(graph.pan(), -1.0f);

    graph.startTone(100, 1);  // bottom right
    render(graph, 1.0 / kRate);
    EXPECT_NEAR(graph.centreFrequency(), 1100, 1);  // starts where the first one ended
    EXPECT_NEAR(graph.pan(), -1, 0.01);
    render(graph, 0.05 - 1.0 / kRate);
    EXPECT_NEAR(graph.centreFrequency(), 600, 1);
    EXPECT_NEAR(graph.pan(), 0, 0.01);
    render(graph, 0.05);
    EXPECT_EQ(graph.centreFrequency(), 100.0f);
    EXPECT_EQ(graph.pan(), 1.0f);
}

TEST(ToneGraph, ClosedGateRendersSilence) {
    ToneGraph graph(kRate);
    EXPECT_EQ(peak(render(graph, 0.1)), 0.0f);
}

TEST(ToneGraph, SampleRateChangeKeepsTheTonesState) {
    ToneGraph graph(kRate);
    graph.startTone(300, 0.5f);
    render(graph, 0.2);
    graph.setSampleRate(44100);
    EXPECT_EQ(graph.centreFrequency(), 300.0f);
    EXPECT_EQ(graph.pan(), 0.5f);
    EXPECT_NEAR(graph.envelopeLevel(), 0.8, 1e-6);
    graph.closeGate();
    std::vector<float> buffer(2 * 2205);  // 0.05 s at the new rate
    graph.render(buffer.data(), 2205);
    EXPECT_EQ(graph.envelopeLevel(), 0.0f);
}

// An AI area's box of 1e36 once made the centre infinite; the filter then gave full-scale
// noise for ever. Positions that are no number give no tone, absurd ones are brought into
// range, and the graph never gives more than its own level and sounds right afterwards.
TEST(ToneGraph, PositionsThatAreNoNumberNeverReachTheFilter) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {
        {-inf, 0}, {inf, 0}, {nan, 0}, {600, nan}, {600, inf}, {-1e30f, 0}, {1e30f, 0.5f},
    };
    for (const auto& [frequency, pan] : cases) {
        SCOPED_TRACE(std::to_string(frequency) + ", " + std::to_string(pan));
        ToneGraph graph(kRate);
        graph.startTone(600, 0);
        render(graph, 0.2);
        graph.startTone(frequency, pan);
        const auto during = render(graph, 1.0);
        for (float sample : during) ASSERT_TRUE(std::isfinite(sample));
        EXPECT_LE(peak(during), kLoudest);

        graph.startTone(600, 0);
        render(graph, 0.2);
        const auto left = channel(render(graph, 4.0), 0);
        EXPECT_NEAR(testing::peakFrequencyPerOctave(left, kRate, 40, 4000), 600.0, 60.0);
        EXPECT_LT(peak(left), 0.5f) << "a tone's own level, not full scale";
    }
}

}  // namespace
}  // namespace orlo
