/*
 * Converts key combinations between stored JSON, a label of modifier symbols, spoken words and a
 * recorded key event. decodeShortcuts and encodeShortcuts are the two directions of the stored
 * form; decoding passes the array elements through decodeShortcut and decodeUInt32 and gives up at
 * the first one that fails. shortcutFromEvent builds its label with modifierSymbols, while
 * spokenCombination strips such symbols again and takes the modifiers from the mask instead. The
 * functions share no state and report bad data as an empty optional.
 */
#include "core/shortcuts/shortcut.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

constexpr const char* kControlSymbol = "\u2303";
constexpr const char* kOptionSymbol = "\u2325";
constexpr const char* kShiftSymbol = "\u21e7";
constexpr const char* kCommandSymbol = "\u2318";

// A stored number must be a whole number a 32-bit unsigned integer can hold; the platform's
// JSON decoder also takes 37.0 for 37.
std::optional<std::uint32_t> decodeUInt32(const nlohmann::json& value) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    // Unsigned is tested first because is_number_integer is also true for unsigned values, and
    // reading one above the int64_t range that way could turn it negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > kMax) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || number > static_cast<std::int64_t>(kMax)) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The negated range test makes NaN fail too, and it comes before the cast, which is
        // undefined for a value out of range. 37.5 fails because its floor is 37.
        if (!(number >= 0 && number <= kMax) || std::floor(number) != number) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    return std::nullopt;
}

// Members other than these four are ignored. The iterators are compared with end() before they are
// dereferenced.
std::optional<Shortcut> decodeShortcut(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto name = element.find("name");
    const auto key = element.find("key");
    const auto modifiers = element.find("modifiers");
    const auto keyName = element.find("keyName");
    if (name == element.end() || key == element.end() || modifiers == element.end() ||
        keyName == element.end() || !name->is_string() || !keyName->is_string())
        return std::nullopt;
    const auto keyValue = decodeUInt32(*key);
    const auto modifiersValue = decodeUInt32(*modifiers);
    if (!keyValue || !modifiersValue) return std::nullopt;
    return Shortcut{name->get<std::string>(), *keyValue, *modifiersValue,
                    keyName->get<std::string>()};
}

}  // namespace

// Bits outside the four masks are ignored. 0x1800 holds control and option, so it gives those two
// symbols in that order.
std::string modifierSymbols(std::uint32_t modifiers) {
    std::string symbols;
    if (modifiers & kControlKey) symbols += kControlSymbol;
    if (modifiers & kOptionKey) symbols += kOptionSymbol;
    if (modifiers & kShiftKey) symbols += kShiftSymbol;
    if (modifiers & kCommandKey) symbols += kCommandSymbol;
    return symbols;
}

std::string spokenCombination(const Shortcut& shortcut) {
    // The Carbon "option" is the PC keyboard's Alt and "command" its Super key.
    static constexpr std::pair<std::uint32_t, const char*> kModifierWords[] = {
        {kControlKey, "Control"},
        {kOptionKey, "Alt"},
        {kShiftKey, "Shift"},
        {kCommandKey, "Super"}};
    static constexpr std::pair<std::string_view, const char*> kKeyWords[] = {
        {"\u238b", "Escape"},    {"\u21a9", "Return"}, {"\u21e5", "Tab"},
        {"\u232b", "Backspace"}, {"\u2326", "Delete"}, {"\u2190", "Left"},
        {"\u2192", "Right"},     {"\u2191", "Up"},     {"\u2193", "Down"},
        {" ", "Space"},          {".", "period"},      {",", "comma"},
        {"/", "slash"},          {";", "semicolon"},   {"'", "apostrophe"},
        {"-", "minus"},          {"=", "equals"},      {"[", "left bracket"},
        {"]", "right bracket"},  {"\\", "backslash"},  {"`", "grave"}};
    std::string words;
    for (const auto& [bit, word] : kModifierWords) {
        if (shortcut.modifiers & bit) words += std::string(word) + " ";
    }
    std::string_view key = shortcut.keyName;
    // The modifier symbols lead the name, in whatever order the name was written.
    for (bool stripped = true; stripped;) {
        // A pass tries the symbols in one fixed order, so passes repeat until one strips nothing.
        // With shift, control, S the first pass removes shift, the second control, and the third
        // ends the loop with "S".
        stripped = false;
        for (const char* symbol : {kControlSymbol, kOptionSymbol, kShiftSymbol, kCommandSymbol}) {
            const std::string_view prefix = symbol;
            if (key.substr(0, prefix.size()) == prefix) {
                key.remove_prefix(prefix.size());
                stripped = true;
            }
        }
    }
    std::string keyWord(key);
    // The whole remaining key must match, so a longer name that merely contains a symbol keeps its
    // own text.
    for (const auto& [symbol, word] : kKeyWords) {
        if (key == symbol) keyWord = word;
    }
    // Only a single ASCII letter is raised, "s" to "S"; words and multi-byte characters stay as
    // they are.
    if (keyWord.size() == 1 && keyWord[0] >= 'a' && keyWord[0] <= 'z') keyWord[0] -= 'a' - 'A';
    // Nothing is left when keyName was empty or held only modifier symbols; key code 49 is then
    // spoken as "key 49".
    if (keyWord.empty()) keyWord = "key " + std::to_string(shortcut.key);
    return words + keyWord;
}

// Event flags and Carbon bits have different values, so they are translated one by one: 0x120000,
// command with shift, becomes 0x0300.
Shortcut shortcutFromEvent(const RecordedKeyEvent& event) {
    std::uint32_t modifiers = 0;
    if (event.modifierFlags & kCommandKeyFlag) modifiers |= kCommandKey;
    if (event.modifierFlags & kShiftKeyFlag) modifiers |= kShiftKey;
    if (event.modifierFlags & kOptionKeyFlag) modifiers |= kOptionKey;
    if (event.modifierFlags & kControlKeyFlag) modifiers |= kControlKey;
    return Shortcut{"", event.keyCode, modifiers,
                    modifierSymbols(modifiers) + event.charactersIgnoringModifiers};
}

std::optional<std::vector<Shortcut>> decodeShortcuts(std::string_view json) {
    const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    // Text that does not parse yields a discarded value, which is not an array either, so this one
    // test covers both cases. An empty array passes and gives an empty list.
    if (!document.is_array()) return std::nullopt;
    std::vector<Shortcut> shortcuts;
    shortcuts.reserve(document.size());
    for (const auto& element : document) {
        auto shortcut = decodeShortcut(element);
        // One bad element rejects the whole list, so a caller never mistakes a partial list for
        // the complete one.
        if (!shortcut) return std::nullopt;
        shortcuts.push_back(std::move(*shortcut));
    }
    return shortcuts;
}

std::optional<std::string> encodeShortcuts(const std::vector<Shortcut>& shortcuts) {
    // Created explicitly as an array so that an empty list is written as [] and not as null, which
    // decodeShortcuts would refuse.
    auto document = nlohmann::json::array();
    for (const auto& shortcut : shortcuts) {
        document.push_back({{"name", shortcut.name},
                            {"key", shortcut.key},
                            {"modifiers", shortcut.modifiers},
                            {"keyName", shortcut.keyName}});
    }
    try {
        return document.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

}  // namespace orlo
