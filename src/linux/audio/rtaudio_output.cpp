#include "linux/audio/rtaudio_output.hpp"

#include <RtAudio.h>

#include <cstdlib>
#include <optional>

namespace orlo::linux_backend {

namespace {

constexpr const char* kNoDevice = "no audio output device";
constexpr const char* kLatencyVariable = "PULSE_LATENCY_MSEC";

int renderCallback(void* output, void* /*input*/, unsigned int frames, double /*streamTime*/,
                   RtAudioStreamStatus /*status*/, void* source) {
    static_cast<AudioSource*>(source)->render(static_cast<float*>(output), frames);
    return 0;
}

// Sets an environment variable for its lifetime and puts the previous value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

}  // namespace

void RtAudioOutput::Deleter::operator()(RtAudio* audio) const {
    delete audio;
}

RtAudioOutput::RtAudioOutput(unsigned bufferFrames, unsigned latencyMilliseconds)
    : requestedFrames_(bufferFrames),
      bufferFrames_(bufferFrames),
      latencyMilliseconds_(latencyMilliseconds) {}

RtAudioOutput::~RtAudioOutput() {
    stop();
}

RtAudio* RtAudioOutput::audio(std::string* error) {
    if (!audio_) {
        try {
            audio_.reset(new RtAudio(RtAudio::LINUX_PULSE));
            // Failures come back as exceptions, which we turn into the reason we log; the
            // warnings would only go to standard error.
            audio_->showWarnings(false);
        } catch (const std::exception& failure) {
            if (error) *error = failure.what();
        }
    }
    return audio_.get();
}

std::vector<AudioOutput::Device> RtAudioOutput::outputDevices() {
    std::vector<Device> devices;
    RtAudio* rtAudio = audio(nullptr);
    if (!rtAudio) return devices;
    try {
        const unsigned count = rtAudio->getDeviceCount();
        for (unsigned id = 0; id < count; ++id) {
            const auto info = rtAudio->getDeviceInfo(id);
            if (info.probed && info.outputChannels > 0)
                devices.push_back({info.name, info.isDefaultOutput});
        }
    } catch (const std::exception&) {
        devices.clear();
    }
    return devices;
}

void RtAudioOutput::setDevice(std::string_view name) {
    deviceName_ = name;
}

std::optional<std::string> RtAudioOutput::start(AudioSource& source) {
    std::string error = kNoDevice;
    RtAudio* rtAudio = audio(&error);
    if (!rtAudio) return error;
    stop();
    try {
        const unsigned count = rtAudio->getDeviceCount();
        std::optional<unsigned> device;
        for (unsigned id = 0; id < count && !deviceName_.empty(); ++id) {
            const auto info = rtAudio->getDeviceInfo(id);
            if (info.outputChannels > 0 && info.name == deviceName_) device = id;
        }
        if (!device) {
            for (unsigned id = 0; id < count; ++id) {
                const auto info = rtAudio->getDeviceInfo(id);
                if (info.outputChannels > 0 && (info.isDefaultOutput || !device)) device = id;
            }
        }
        if (!device) return std::string(kNoDevice);

        RtAudio::StreamParameters parameters;
        parameters.deviceId = *device;
        parameters.nChannels = 2;
        RtAudio::StreamOptions options;
        options.streamName = "Orlo tones";
        unsigned frames = requestedFrames_;
        source.prepare(kSampleRate);
        {
            // RtAudio 5.2 opens its PulseAudio stream without buffer attributes, and PulseAudio
            // then buffers a quarter second or more ahead of the sink. For such streams libpulse
            // takes the target latency from this variable, so it is set while the stream opens.
            ScopedEnvironment latency(kLatencyVariable, std::to_string(latencyMilliseconds_));
            rtAudio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames,
                                &renderCallback, &source, &options);
        }
        bufferFrames_ = frames;
        rtAudio->startStream();
    } catch (const std::exception& failure) {
        stop();
        return std::string(failure.what());
    }
    return std::nullopt;
}

void RtAudioOutput::stop() {
    if (!audio_) return;
    try {
        if (audio_->isStreamRunning()) audio_->stopStream();
    } catch (const std::exception&) {
        // A stream that cannot drain (its server went away) is closed all the same.
    }
    try {
        if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (const std::exception&) {
    }
}

}  // namespace orlo::linux_backend
