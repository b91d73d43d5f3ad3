#pragma once

#include <cstdint>
#include <optional>

namespace orlo::linux_backend {

// Stored shortcuts name keys by macOS virtual key code, which names a physical key whatever
// the layout. X servers on Linux number physical keys by the kernel's evdev code plus 8, so
// the two map one to one by position.

// The X keycode of the physical key, or nothing for a key a PC keyboard does not have.
std::optional<std::uint8_t> xKeycodeForMacKey(std::uint32_t macKey);
// The macOS virtual key code of the physical key an X keycode names, or nothing.
std::optional<std::uint32_t> macKeyForXKeycode(std::uint8_t keycode);

// X modifier bits of a Carbon mask: command = Super (Mod4), option = Alt (Mod1), control,
// shift. Other Carbon bits have no X modifier and are dropped.
std::uint16_t xModifiersForCarbon(std::uint32_t carbonModifiers);
// The Carbon mask of an X key event's state; lock, NumLock and button bits do not count.
std::uint32_t carbonModifiersForX(std::uint16_t xState);

}  // namespace orlo::linux_backend
