// From playTone to the first audible sample at the default output device, run inside
// scripts/headless-session.sh. What the sink plays is recorded from its monitor through
// libpulse; each recorded sample is dated by the time its block was read, less the record
// stream's own latency and its place in the block.

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/feedback/player.hpp"
#include "core/support/file_logger.hpp"
#include "linux/audio/rtaudio_output.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kRecordRate = 48000;
constexpr std::size_t kRecordBlock = 96;  // 2 ms
constexpr int kAudible = 2;               // of 32767: the first sample that is not silence

struct FreeSimple {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

// Records the default sink's monitor and remembers when the first audible sample after a
// given moment was played.
class MonitorClock {
  public:
    MonitorClock() {
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRecordRate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = kRecordBlock * 2;
        stream_.reset(pa_simple_new(nullptr, "Orlo latency", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                    "monitor", &spec, nullptr, &attributes, nullptr));
        if (stream_) thread_ = std::thread([this] { run(); });
    }
    ~MonitorClock() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return stream_ != nullptr; }
    void armAfter(Clock::time_point moment) {
        std::lock_guard lock(mutex_);
        armedAfter_ = moment;
        heard_.reset();
    }
    std::optional<Clock::time_point> heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    void run() {
        std::int16_t block[kRecordBlock];
        while (!stopping_) {
            if (pa_simple_read(stream_.get(), block, sizeof block, nullptr) < 0) return;
            const auto readAt = Clock::now();
            const auto latency =
                std::chrono::microseconds(pa_simple_get_latency(stream_.get(), nullptr));
            std::lock_guard lock(mutex_);
            if (!armedAfter_ || heard_) continue;
            for (std::size_t i = 0; i < kRecordBlock; ++i) {
                if (std::abs(block[i]) < kAudible) continue;
                const auto playedAt =
                    readAt - latency -
                    std::chrono::microseconds((kRecordBlock - 1 - i) * 1000000 / kRecordRate);
                if (playedAt > *armedAfter_) heard_ = playedAt;
                break;
            }
        }
    }
    std::unique_ptr<pa_simple, FreeSimple> stream_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::optional<Clock::time_point> armedAfter_;
    std::optional<Clock::time_point> heard_;
};

void playToneToFirstAudibleSample(benchmark::State& state) {
    std::FILE* console = std::fopen("/dev/null", "w");
    orlo::FileLogger logger(
        std::nullopt, [] { return false; }, console);
    orlo::linux_backend::RtAudioOutput output;
    orlo::Player player(output, logger);
    MonitorClock monitor;
    if (!monitor.ok()) {
        state.SkipWithError("no PulseAudio monitor to record from");
        std::fclose(console);
        return;
    }
    // A new stream's first second or two may be held back by the null sink: let it settle.
    player.playTone(600, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::vector<double> latencies;
    for (auto _ : state) {
        for (int trial = 0; trial < 20; ++trial) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // silence between tones
            const auto before = Clock::now();
            monitor.armAfter(before);
            player.playTone(trial % 2 ? 1100.0f : 100.0f, trial % 2 ? -1.0f : 1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (auto heard = monitor.heard())
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(*heard - before).count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["min_ms"] = latencies.front();
        state.counters["max_ms"] = latencies.back();
    }
    state.counters["heard"] = static_cast<double>(latencies.size());
    state.counters["buffer_frames"] = output.bufferFrames();
    std::fclose(console);
}

}  // namespace

BENCHMARK(playToneToFirstAudibleSample)->Iterations(1)->Unit(benchmark::kMillisecond);
