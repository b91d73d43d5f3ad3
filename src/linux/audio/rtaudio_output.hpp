#pragma once

#include <memory>
#include <string>

#include "platform/audio_output.hpp"

class RtAudio;

namespace orlo::linux_backend {

// The tone's output device through RtAudio's PulseAudio API, which lists the real sinks by
// their descriptions (Debian's PortAudio offers only pseudo-devices). 48 kHz float stereo.
// A chosen device that no longer exists falls back to the system default.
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

    // Frames per callback of the running stream, as the library granted them.
    unsigned bufferFrames() const { return bufferFrames_; }

  private:
    struct Deleter {
        void operator()(RtAudio* audio) const;
    };
    RtAudio* audio(std::string* error);

    std::unique_ptr<RtAudio, Deleter> audio_;
    std::string deviceName_;
    unsigned requestedFrames_;
    unsigned bufferFrames_;
    unsigned latencyMilliseconds_;
};

}  // namespace orlo::linux_backend
