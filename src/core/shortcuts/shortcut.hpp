#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// The Carbon modifier bits that stored shortcuts use, whatever platform runs them.
inline constexpr std::uint32_t kCommandKey = 0x0100;
inline constexpr std::uint32_t kShiftKey = 0x0200;
inline constexpr std::uint32_t kOptionKey = 0x0800;
inline constexpr std::uint32_t kControlKey = 0x1000;

// The device-independent modifier flags of a key event, as recorded by the shortcuts window.
inline constexpr std::uint64_t kShiftKeyFlag = 0x20000;
inline constexpr std::uint64_t kControlKeyFlag = 0x40000;
inline constexpr std::uint64_t kOptionKeyFlag = 0x80000;
inline constexpr std::uint64_t kCommandKeyFlag = 0x100000;

// A command name bound to one key combination: a virtual key code naming the physical key
// and a Carbon modifier mask; keyName is only shown and logged.
struct Shortcut {
    std::string name;
    std::uint32_t key = 0;
    std::uint32_t modifiers = 0;
    std::string keyName;

    bool operator==(const Shortcut&) const = default;
};

// A key-down event as the shortcut recorder sees it.
struct RecordedKeyEvent {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    std::string charactersIgnoringModifiers;
};

// The symbols of the modifiers in the mask, always in the order control, option, shift,
// command, with nothing between them.
std::string modifierSymbols(std::uint32_t modifiers);

// The combination as a screen reader user says it, such as "Control Alt Shift S": the
// modifiers by their names on a PC keyboard, then the key (from keyName, whose symbols are
// named in words).
std::string spokenCombination(const Shortcut& shortcut);

// The combination of a recorded key-down event (name left empty): caps lock, function and
// keypad flags do not count.
Shortcut shortcutFromEvent(const RecordedKeyEvent& event);

// The list in a stored JSON array, or nothing when the text is not such an array (not JSON,
// a member missing or of the wrong type, a number outside 0 to 4294967295).
std::optional<std::vector<Shortcut>> decodeShortcuts(std::string_view json);

// The list as one compact JSON array, or nothing when a text is not valid UTF-8.
std::optional<std::string> encodeShortcuts(const std::vector<Shortcut>& shortcuts);

}  // namespace orlo
