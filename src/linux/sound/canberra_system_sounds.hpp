#pragma once

#include <atomic>
#include <memory>

#include "core/support/serial_queue.hpp"
#include "platform/system_sounds.hpp"

struct ca_context;

namespace orlo::linux_backend {

// System sounds through libcanberra: freedesktop sound-theme events played by the sound
// server. The context is opened and used on a thread of its own, so a slow or missing sound
// server never holds up the caller.
class CanberraSystemSounds final : public SystemSounds {
  public:
    CanberraSystemSounds();
    ~CanberraSystemSounds() override;

    void play(SystemSound sound) override;

    // The sound-theme event that stands for the sound.
    static const char* eventId(SystemSound sound);
    // Waits until the sounds asked for so far were handed to the sound server and gives the
    // libcanberra result of the last one (0: playing). For tests.
    int waitUntilHandedOver();

  private:
    struct ContextCloser {
        void operator()(ca_context* context) const;
    };
    std::unique_ptr<ca_context, ContextCloser> context_;  // used on the queue only
    std::atomic<int> pending_{0};
    std::atomic<int> lastResult_{0};
    SerialQueue queue_;  // last: joined before the context goes
};

}  // namespace orlo::linux_backend
