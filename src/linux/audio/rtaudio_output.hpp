#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio_output.hpp"

class RtAudio;

namespace orlo::linux_backend {

// The tone's output device through RtAudio's PulseAudio API, which lists the real sinks by
// their descriptions (Debian's PortAudio offers only pseudo-devices). 48 kHz float stereo.
// A chosen device that no longer exists falls back to the system default.
//
// When the server goes away, RtAudio's callback thread only warns about each failed write and
// asks for the next buffer at once, spinning a core: a failed write marks the stream broken,
// and the next callback aborts it, which parks that thread until the stream is stopped.
class RtAudioOutput final : public AudioOutput {
  public:
    static constexpr unsigned kSampleRate = 48000;

    // bufferFrames: frames per callback; latency: what PulseAudio may buffer ahead of the sink.
    explicit RtAudioOutput(unsigned bufferFrames = 256, unsigned latencyMilliseconds = 10);
    ~RtAudioOutput() override;

    std::vector<Device> outputDevices() override;
    void setDevice(std::string_view name) override;
    std::optional<std::string> start(AudioSource& source) override;
    void stop() override;
    std::optional<std::string> failure() override;

    // Frames per callback of the running stream, as the library granted them.
    unsigned bufferFrames() const { return bufferFrames_; }

    // What the stream's callback thread shares with the output: the source, and whether a
    // write failed (the sound server went away).
    struct Stream;

  private:
    struct Deleter {
        void operator()(RtAudio* audio) const;
    };
    RtAudio* audio(std::string* error);

    std::unique_ptr<RtAudio, Deleter> audio_;
    std::unique_ptr<Stream> stream_;  // replaced only while no stream is open
    std::string deviceName_;
    unsigned requestedFrames_;
    unsigned bufferFrames_;
    unsigned latencyMilliseconds_;
};

}  // namespace orlo::linux_backend
