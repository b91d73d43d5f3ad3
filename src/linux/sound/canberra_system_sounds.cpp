/*
 * Plays system sounds by queueing a job for each one, so that the caller only checks and raises a
 * counter. The job opens the libcanberra context when there is none yet, hands the event over,
 * stores the result code and lowers the counter again.
 */
#include "linux/sound/canberra_system_sounds.hpp"

#include <canberra.h>

namespace orlo::linux_backend {

namespace {

// Sounds asked for while this many still wait are dropped: a stalled sound server must not
// collect a backlog that plays long after the moment has passed.
constexpr int kMaxPending = 2;

const char* description(SystemSound sound) {
    switch (sound) {
        case SystemSound::pop:
            return "Scanning";
        case SystemSound::blow:
            return "Orlo is ready";
        case SystemSound::shutter:
            return "Photo taken";
    }
    return "";
}

}  // namespace

void CanberraSystemSounds::ContextCloser::operator()(ca_context* context) const {
    ca_context_destroy(context);
}

CanberraSystemSounds::CanberraSystemSounds() = default;

CanberraSystemSounds::~CanberraSystemSounds() = default;

const char* CanberraSystemSounds::eventId(SystemSound sound) {
    switch (sound) {
        case SystemSound::pop:
            return "screen-capture";
        case SystemSound::blow:
            return "complete";
        case SystemSound::shutter:
            return "camera-shutter";
    }
    return "";
}

void CanberraSystemSounds::play(SystemSound sound) {
    // The count includes the job now running, so with one running and one waiting a third sound is
    // dropped and leaves lastResult_ as it was.
    if (pending_.load() >= kMaxPending) return;
    ++pending_;
    queue_.async([this, sound] {
        // A failed creation leaves context_ null, so the next sound tries again. Each way out of
        // the job must lower pending_, or later sounds would be dropped for good.
        if (!context_) {
            ca_context* context = nullptr;
            const int created = ca_context_create(&context);
            if (created != CA_SUCCESS) {
                lastResult_ = created;
                --pending_;
                return;
            }
            context_.reset(context);
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Orlo",
                                    CA_PROP_APPLICATION_ID, "com.tarvin.Orlo", nullptr);
        }
        // The call returns without waiting for the sound to end; the closing nullptr ends the
        // property list.
        lastResult_ = ca_context_play(context_.get(), 0, CA_PROP_EVENT_ID, eventId(sound),
                                      CA_PROP_EVENT_DESCRIPTION, description(sound), nullptr);
        --pending_;
    });
}

int CanberraSystemSounds::waitUntilHandedOver() {
    queue_.waitUntilIdle();
    return lastResult_.load();
}

}  // namespace orlo::linux_backend
