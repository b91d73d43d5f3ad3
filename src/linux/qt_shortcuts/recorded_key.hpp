#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/shortcuts/shortcut.hpp"

namespace orlo::linux_backend {

// An X key press as the shortcuts window records it: the stored form names the physical key
// by its macOS key code and the modifiers by their key-event flags.

// Whether the keysym (of the key's first level) belongs to a modifier or lock key, which is
// never recorded on its own.
bool isModifierKeysym(std::uint32_t keysym);

// The label of the key in a combination: what it types (at the Shift level when Shift is held,
// as macOS reports it), a symbol for Escape, Return, Tab, Backspace, Delete and the arrows,
// "F5" for a function key, "Space"; empty for a keysym none of these describe.
std::string keyLabelForKeysym(std::uint32_t keysym);

// The press as the shortcut recorder's event, or nothing for a key with no macOS key code.
// `state` is the X key event's modifier state; `label` the key's label.
std::optional<RecordedKeyEvent> recordedKeyEvent(std::uint8_t keycode, std::uint16_t state,
                                                 std::string label);

}  // namespace orlo::linux_backend
