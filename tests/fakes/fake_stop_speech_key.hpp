#pragma once

#include <functional>
#include <memory>

#include "platform/stop_speech_key.hpp"

namespace orlo::fakes {

// The stop key, tapped by the test: tap() calls the handler of the watch that is alive.
class FakeStopSpeechKey final : public StopSpeechKey {
  public:
    std::unique_ptr<StopSpeechWatch> watch(std::function<void()> onStop) override {
        handler_ = std::move(onStop);
        return std::make_unique<Watch>(*this);
    }
    void tap() {
        if (handler_) handler_();
    }
    bool watched() const { return static_cast<bool>(handler_); }

  private:
    struct Watch final : StopSpeechWatch {
        explicit Watch(FakeStopSpeechKey& key) : key_(key) {}
        ~Watch() override { key_.handler_ = nullptr; }
        FakeStopSpeechKey& key_;
    };
    std::function<void()> handler_;
};

}  // namespace orlo::fakes
