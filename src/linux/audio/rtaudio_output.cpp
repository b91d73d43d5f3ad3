#include "linux/audio/rtaudio_output.hpp"

#include <RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace orlo::linux_backend {

struct RtAudioOutput::Stream {
    AudioSource* source = nullptr;
    std::atomic<bool> broken{false};
    std::mutex reasonMutex;  // never taken by a callback that renders
    std::string reason;
};

namespace {

constexpr const char* kNoDevice = "no audio output device";
constexpr const char* kLatencyVariable = "PULSE_LATENCY_MSEC";
// RtAudio's callback return that aborts the stream from its own thread.
constexpr int kAbortStream = 2;

// RtAudio's error callback carries no user data, but a failed write is reported on the
// stream's own thread right after its render callback, which leaves the stream here.
thread_local RtAudioOutput::Stream* tCallbackStream = nullptr;

int renderCallback(void* output, void* /*input*/, unsigned int frames, double /*streamTime*/,
                   RtAudioStreamStatus /*status*/, void* user) {
    auto* stream = static_cast<RtAudioOutput::Stream*>(user);
    tCallbackStream = stream;
    auto* samples = static_cast<float*>(output);
    if (stream->broken.load(std::memory_order_acquire)) {
        std::fill(samples, samples + 2 * static_cast<std::size_t>(frames), 0.0f);
        return kAbortStream;
    }
    stream->source->render(samples, frames);
    return 0;
}

void streamError(RtAudioError::Type /*type*/, const std::string& message) {
    // Errors on a caller's thread (stopping a stream whose server is gone) need nothing more:
    // the stream is being closed anyway.
    RtAudioOutput::Stream* stream = tCallbackStream;
    if (!stream || stream->broken.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(stream->reasonMutex);
        stream->reason = message;
    }
    stream->broken.store(true, std::memory_order_release);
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
        stream_ = std::make_unique<Stream>();
        stream_->source = &source;
        {
            // RtAudio 5.2 opens its PulseAudio stream without buffer attributes, and PulseAudio
            // then buffers a quarter second or more ahead of the sink. For such streams libpulse
            // takes the target latency from this variable, so it is set while the stream opens.
            ScopedEnvironment latency(kLatencyVariable, std::to_string(latencyMilliseconds_));
            rtAudio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames,
                                &renderCallback, stream_.get(), &options, &streamError);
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
    // Closing joined the stream's thread, so nothing uses the shared part any more.
    stream_.reset();
}

std::optional<std::string> RtAudioOutput::failure() {
    if (!stream_ || !stream_->broken.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(stream_->reasonMutex);
    return stream_->reason;
}

}  // namespace orlo::linux_backend
