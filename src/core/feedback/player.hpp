#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/feedback/tone_graph.hpp"
#include "core/feedback/tone_player.hpp"
#include "core/support/bounded_queue.hpp"
#include "core/support/logger.hpp"
#include "platform/audio_output.hpp"

namespace orlo {

// The positional tone player: keeps the tone graph running on an audio output and plays a
// tone by handing the graph a new centre and pan and opening and closing its gate. The
// output starts on first use (the first tone or the first device operation). Without a
// working output it logs that once and every tone is silent, but still lasts 0.1 s; a stream
// that broke (the sound server went away) is stopped, and a later tone opens the output again,
// at most one attempt a second, so that tones come back with the server.
class Player final : public TonePlayer, private AudioSource {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    Player(AudioOutput& output, Logger& logger, Clock clock = std::chrono::steady_clock::now);
    ~Player() override;

    void playTone(float frequency, float pan) override;

    // For the "Sound Output..." command: the output devices, and stop, set the device, start.
    std::vector<AudioOutput::Device> outputDevices();
    void stop();
    void setOutputDevice(std::string_view name);
    void start();

  private:
    // One message for the real-time thread.
    struct Event {
        enum class Kind { tone, closeGate } kind = Kind::tone;
        float frequency = 0;
        float pan = 0;
    };

    void startIfNeverStarted();
    void keepOutputRunning();
    void startOutput();                             // with control_ held
    void reportFailure(const std::string& reason);  // with control_ held
    void prepare(double sampleRate) override;
    void render(float* interleavedStereo, std::size_t frames) noexcept override;

    AudioOutput& output_;
    Logger& logger_;
    ToneGraph graph_;  // touched by the real-time thread while the output runs
    BoundedQueue<Event, 64> events_;
    std::atomic<bool> running_{false};
    std::once_flag firstUse_;
    std::mutex control_;  // orders device operations among themselves, never on the audio thread
    Clock clock_;
    // With control_ held: when the next attempt to open the output may be made, and whether the
    // present outage has been logged.
    std::chrono::steady_clock::time_point nextAttempt_{};
    bool failureLogged_ = false;
};

}  // namespace orlo
