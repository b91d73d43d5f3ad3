// How much faster than real time the tone graph renders 48 kHz stereo on one core, in 256-frame
// blocks as the audio callback asks for them: held (only noise, envelope, filter and panner)
// and gliding (a new tone every 0.1 s, so the frequency and pan ramps never rest).

#include <benchmark/benchmark.h>

#include <vector>

#include "core/feedback/tone_graph.hpp"

namespace {

constexpr std::size_t kBlock = 256;
constexpr double kRate = 48000;

void renderTone(benchmark::State& state, bool gliding) {
    orlo::ToneGraph graph(kRate);
    std::vector<float> buffer(2 * kBlock);
    graph.startTone(600, 0);
    std::size_t frames = 0;
    const auto tonePeriod = static_cast<std::size_t>(0.1 * kRate);
    for (auto _ : state) {
        if (gliding && frames % tonePeriod < kBlock) {
            graph.startTone(frames % (2 * tonePeriod) < tonePeriod ? 100.0f : 1100.0f,
                            frames % (2 * tonePeriod) < tonePeriod ? 1.0f : -1.0f);
        }
        graph.render(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
        frames += kBlock;
    }
    // Seconds of audio per second of work.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void renderHeldTone(benchmark::State& state) {
    renderTone(state, false);
}
void renderGlidingTones(benchmark::State& state) {
    renderTone(state, true);
}

}  // namespace

BENCHMARK(renderHeldTone)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderGlidingTones)->Unit(benchmark::kMicrosecond);
