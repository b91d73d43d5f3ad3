#include "linux/qt_shortcuts/recorded_key.hpp"

#include <utility>

#include "linux/x11_hotkeys/mac_key_codes.hpp"

namespace orlo::linux_backend {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Keys that type nothing, by the symbols macOS labels show for them (the defaults file's
// "⌃⌥⇧⎋" among them); keypad keys by what they type.
constexpr std::pair<std::uint32_t, const char*> kNamedKeys[] = {
    {0xff1b, "\u238b"},  // Escape
    {0xff0d, "\u21a9"},  // Return
    {0xff8d, "\u2324"},  // KP_Enter
    {0xff09, "\u21e5"},  // Tab
    {0xfe20, "\u21e5"},  // ISO_Left_Tab: Tab with Shift
    {0xff08, "\u232b"},  // BackSpace
    {0xffff, "\u2326"},  // Delete
    {0xff51, "\u2190"},  // Left
    {0xff52, "\u2191"},  // Up
    {0xff53, "\u2192"},  // Right
    {0xff54, "\u2193"},  // Down
    {0xff50, "\u2196"},  // Home
    {0xff57, "\u2198"},  // End
    {0xff55, "\u21de"},  // Prior
    {0xff56, "\u21df"},  // Next
    {0xff63, "Insert"}, {0x0020, "Space"}, {0xffaa, "*"}, {0xffab, "+"},
    {0xffad, "-"},      {0xffae, "."},     {0xffaf, "/"}, {0xffbd, "="},
};

}  // namespace

bool isModifierKeysym(std::uint32_t keysym) {
    return (keysym >= 0xffe1 && keysym <= 0xffee) ||  // Shift_L .. Hyper_R, Caps_Lock
           (keysym >= 0xfe01 && keysym <= 0xfe0f) ||  // ISO_Lock, ISO_Level3_Shift, ...
           keysym == 0xff7e || keysym == 0xff7f;      // Mode_switch, Num_Lock
}

std::string keyLabelForKeysym(std::uint32_t keysym) {
    for (const auto& [named, label] : kNamedKeys) {
        if (named == keysym) return label;
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return utf8(U'0' + (keysym - 0xffb0));  // KP_0..9
    if (keysym >= 0xffbe && keysym <= 0xffe0) return "F" + std::to_string(keysym - 0xffbe + 1);
    // Latin-1 keysyms are their code points; others carry one with 0x01000000 added.
    if ((keysym >= 0x21 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return utf8(static_cast<char32_t>(keysym));
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return utf8(static_cast<char32_t>(keysym - 0x01000000));
    return {};
}

std::optional<RecordedKeyEvent> recordedKeyEvent(std::uint8_t keycode, std::uint16_t state,
                                                 std::string label) {
    const auto macKey = macKeyForXKeycode(keycode);
    if (!macKey) return std::nullopt;
    const std::uint32_t carbon = carbonModifiersForX(state);
    std::uint64_t flags = 0;
    if (carbon & kShiftKey) flags |= kShiftKeyFlag;
    if (carbon & kControlKey) flags |= kControlKeyFlag;
    if (carbon & kOptionKey) flags |= kOptionKeyFlag;
    if (carbon & kCommandKey) flags |= kCommandKeyFlag;
    return RecordedKeyEvent{static_cast<std::uint16_t>(*macKey), flags, std::move(label)};
}

}  // namespace orlo::linux_backend
