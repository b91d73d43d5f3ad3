#pragma once

#include <bitset>

namespace orlo::linux_backend {

// Tells a lone tap of Control (pressed and released with no other key or button in between,
// and no other key held when it went down) from Control used as a modifier. Fed with every
// key press and release of the keyboard, by key code.
class LoneControlTap {
  public:
    static constexpr unsigned kKeyCodes = 256;

    // Returns true when this event ends a lone tap.
    bool keyPressed(unsigned keyCode, bool isControl) {
        if (keyCode >= kKeyCodes) return false;
        if (!isControl) {
            armed_ = false;
        } else {
            control_.set(keyCode);
            // The key's own repeats keep the tap; another key already held spoils it.
            if (!armed_) armed_ = !otherKeyDown();
        }
        down_.set(keyCode);
        return false;
    }
    bool keyReleased(unsigned keyCode, bool isControl) {
        if (keyCode >= kKeyCodes) return false;
        down_.reset(keyCode);
        if (!isControl || !armed_) return false;
        armed_ = false;
        return true;
    }
    // A click while Control is down makes it a modifier (Control-click), not a tap.
    void buttonPressed() { armed_ = false; }

  private:
    bool otherKeyDown() const { return (down_ & ~control_).any(); }

    std::bitset<kKeyCodes> down_;
    std::bitset<kKeyCodes> control_;  // the key codes seen as Control so far
    bool armed_ = false;
};

}  // namespace orlo::linux_backend
