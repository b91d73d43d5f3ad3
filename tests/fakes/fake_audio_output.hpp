#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_output.hpp"

namespace orlo::fakes {

// An audio output whose "device thread" is the test: pull() renders from the started source.
// Records every operation; start fails with `startFailure` when the test sets one.
class FakeAudioOutput final : public AudioOutput {
  public:
    std::vector<Device> outputDevices() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("outputDevices");
        return devices;
    }
    void setDevice(std::string_view name) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("setDevice " + std::string(name));
    }
    std::optional<std::string> start(AudioSource& source) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("start");
        if (startFailure) return startFailure;
        source.prepare(sampleRate);
        source_ = &source;
        return std::nullopt;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("stop");
        source_ = nullptr;
        broken_.reset();
    }
    std::optional<std::string> failure() override {
        std::lock_guard lock(mutex_);
        return source_ ? broken_ : std::nullopt;
    }

    // The sound server goes away under the running stream: it stops pulling and reports why.
    void breakStream(std::string reason) {
        std::lock_guard lock(mutex_);
        broken_ = std::move(reason);
    }

    // Interleaved stereo frames from the running source; silence when none runs.
    std::vector<float> pull(std::size_t frames) {
        std::vector<float> buffer(2 * frames, 0.0f);
        std::lock_guard lock(mutex_);
        if (source_ && !broken_) source_->render(buffer.data(), frames);
        return buffer;
    }
    bool running() const {
        std::lock_guard lock(mutex_);
        return source_ != nullptr;
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<Device> devices;
    std::optional<std::string> startFailure;
    double sampleRate = 48000;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    AudioSource* source_ = nullptr;
    std::optional<std::string> broken_;
};

}  // namespace orlo::fakes
