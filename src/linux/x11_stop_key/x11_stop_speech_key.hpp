#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "core/support/logger.hpp"
#include "platform/main_thread.hpp"
#include "platform/stop_speech_key.hpp"

namespace orlo::linux_backend {

// The stop key on X11: XInput2 raw key events of the root window, which every client may
// select and which take nothing from anyone (no grab, so the screen reader and the active
// window still get Control). Its own X connection is read on its own thread from the first
// watch on; a lone Control tap is handed to the main thread.
class X11StopSpeechKey final : public StopSpeechKey {
  public:
    // displayName: the X display, null for $DISPLAY.
    X11StopSpeechKey(Logger& logger, MainThread& mainThread, const char* displayName = nullptr);
    ~X11StopSpeechKey() override;
    X11StopSpeechKey(const X11StopSpeechKey&) = delete;
    X11StopSpeechKey& operator=(const X11StopSpeechKey&) = delete;

    std::unique_ptr<StopSpeechWatch> watch(std::function<void()> onStop) override;

    // Whether the listener runs (for tests: false when the X server has no XInput 2).
    bool listening() const;

  private:
    // The handler of the live watch; main thread only. Posted taps hold it weakly, so that a
    // tap arriving after this object went finds nothing to call.
    struct Handler {
        std::function<void()> onStop;
    };
    class Watch;
    struct Listener;

    void startListening();  // with mutex_ held

    Logger& logger_;
    MainThread& mainThread_;
    std::string displayName_;
    bool hasDisplayName_;
    mutable std::mutex mutex_;
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
    std::unique_ptr<Listener> listener_;
};

}  // namespace orlo::linux_backend
