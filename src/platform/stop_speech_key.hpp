#pragma once

#include <functional>
#include <memory>

namespace orlo {

// While it exists, the user's "stop speech" key reaches its handler; destroying it stops that.
class StopSpeechWatch {
  public:
    virtual ~StopSpeechWatch() = default;
    StopSpeechWatch() = default;
    StopSpeechWatch(const StopSpeechWatch&) = delete;
    StopSpeechWatch& operator=(const StopSpeechWatch&) = delete;
};

// The screen readers' "stop speech" gesture, a lone press and release of Control, seen
// without taking the key from anyone: the screen reader and the active window still get it.
class StopSpeechKey {
  public:
    virtual ~StopSpeechKey() = default;
    StopSpeechKey() = default;
    StopSpeechKey(const StopSpeechKey&) = delete;
    StopSpeechKey& operator=(const StopSpeechKey&) = delete;

    // Calls onStop on the main thread after every lone Control tap until the watch is
    // destroyed; without a way to see the keyboard it logs that once and never calls.
    [[nodiscard]] virtual std::unique_ptr<StopSpeechWatch> watch(std::function<void()> onStop) = 0;
};

}  // namespace orlo
