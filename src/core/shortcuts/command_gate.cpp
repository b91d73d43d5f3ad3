/*
 * Counts open dialogs and running scans through move-only holds, and fires the idle callback when
 * the last one ends.
 */
#include "core/shortcuts/command_gate.hpp"

#include <utility>

namespace orlo {

CommandGate::Hold::Hold(CommandGate& gate, Activity activity) : gate_(&gate), activity_(activity) {
    gate.enter(activity);
}

CommandGate::Hold::Hold(Hold&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), activity_(other.activity_) {}

CommandGate::Hold& CommandGate::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // The old activity ends first and may fire the idle callback.
        release();
        gate_ = std::exchange(other.gate_, nullptr);
        activity_ = other.activity_;
    }
    return *this;
}

void CommandGate::Hold::release() {
    if (auto* gate = std::exchange(gate_, nullptr)) gate->leave(activity_);
}

void CommandGate::enter(Activity activity) {
    ++(activity == Activity::dialog ? dialogs_ : scans_);
}

void CommandGate::leave(Activity activity) {
    --(activity == Activity::dialog ? dialogs_ : scans_);
    // With a dialog and a scan both running, ending one stays silent.
    if (idle() && onIdle_) onIdle_();
}

}  // namespace orlo
