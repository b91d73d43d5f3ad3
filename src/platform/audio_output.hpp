#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// Produces the sound an audio output plays.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    AudioSource() = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Called before the output starts pulling, never while it pulls.
    virtual void prepare(double sampleRate) = 0;
    // Fills frames of interleaved stereo samples (left, right) on the output's real-time
    // thread: must not lock, allocate or wait.
    virtual void render(float* interleavedStereo, std::size_t frames) noexcept = 0;
};

// A stereo output device of the system, for the tone.
class AudioOutput {
  public:
    struct Device {
        std::string name;  // the display name, also what setDevice takes
        bool isDefault = false;
    };

    virtual ~AudioOutput() = default;
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The devices that can play sound, by display name; empty when there are none.
    virtual std::vector<Device> outputDevices() = 0;
    // Chooses the device the next start opens, by display name; empty means the system default.
    virtual void setDevice(std::string_view name) = 0;
    // Opens the chosen device and starts pulling from source; nothing on success, else why not.
    virtual std::optional<std::string> start(AudioSource& source) = 0;
    // Stops and closes the device; the source is not called once this returns.
    virtual void stop() = 0;
    // Why the running stream broke (its sound server went away, say), or nothing while it
    // plays or when none runs. A broken stream has stopped pulling; stop and start again to
    // recover.
    virtual std::optional<std::string> failure() = 0;
};

}  // namespace orlo
