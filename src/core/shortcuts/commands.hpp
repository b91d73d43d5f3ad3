#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orlo {

// Every command a key can trigger. Adding one is a row in kCommands and a handler in the
// feature that runs it.
enum class CommandId : std::uint8_t {
    settings,
    ocrWindow,
    ocrVoCursor,
    captureCamera,
    realtimeOcr,
    explore,
    ask,
    reportLocation,
    identifyObject,
    right,
    left,
    up,
    down,
    top,
    bottom,
    beginning,
    end,
    nextCharacter,
    previousCharacter,
    exitNavigation,
};

// When a command's key belongs to Orlo.
enum class CommandScope : std::uint8_t { always, whileNavigating };

// What becomes of a command that arrives while a scan is still reading its picture. (While one
// of Orlo's dialogs is open every command is dropped: the user is answering it.)
enum class WhileScanning : std::uint8_t {
    drop,   // the running scan already answers it, or its key is not Orlo's then
    defer,  // runs once the scan has finished; a newer deferred command replaces it
};

// The key a command has until the user chooses another (the defaults file holds the same).
struct DefaultKey {
    std::uint32_t key;        // macOS virtual key code: the physical key
    std::uint32_t modifiers;  // Carbon modifier mask
    std::string_view keyName;
};

struct CommandDefinition {
    CommandId id;
    std::string_view name;  // the user-visible name, also the stored shortcuts' "name"
    CommandScope scope;
    WhileScanning whileScanning;
    DefaultKey defaultKey;
};

inline constexpr std::uint32_t kControlOptionShift = 0x1000 | 0x0800 | 0x0200;

// The one table of commands, in the order the command table is filled.
inline constexpr std::array<CommandDefinition, 20> kCommands = {{
    {CommandId::settings,
     "Settings",
     CommandScope::always,
     WhileScanning::defer,
     {1, kControlOptionShift, "⌃⌥⇧S"}},
    {CommandId::ocrWindow,
     "OCR Window",
     CommandScope::always,
     WhileScanning::drop,
     {13, kControlOptionShift, "⌃⌥⇧W"}},
    {CommandId::ocrVoCursor,
     "OCR VOCursor",
     CommandScope::always,
     WhileScanning::drop,
     {9, kControlOptionShift, "⌃⌥⇧V"}},
    {CommandId::captureCamera,
     "Capture Camera",
     CommandScope::always,
     WhileScanning::defer,
     {8, kControlOptionShift, "⌃⌥⇧C"}},
    {CommandId::realtimeOcr,
     "Realtime OCR",
     CommandScope::always,
     WhileScanning::defer,
     {17, kControlOptionShift, "⌃⌥⇧T"}},
    {CommandId::explore,
     "Explore",
     CommandScope::always,
     WhileScanning::defer,
     {14, kControlOptionShift, "⌃⌥⇧E"}},
    {CommandId::ask,
     "Ask",
     CommandScope::always,
     WhileScanning::defer,
     {0, kControlOptionShift, "⌃⌥⇧A"}},
    {CommandId::reportLocation,
     "Report Location",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {4, kControlOptionShift, "⌃⌥⇧H"}},
    {CommandId::identifyObject,
     "Identify Object",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {2, kControlOptionShift, "⌃⌥⇧D"}},
    {CommandId::right,
     "Right",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {37, kControlOptionShift, "⌃⌥⇧L"}},
    {CommandId::left,
     "Left",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {38, kControlOptionShift, "⌃⌥⇧J"}},
    {CommandId::up,
     "Up",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {34, kControlOptionShift, "⌃⌥⇧I"}},
    {CommandId::down,
     "Down",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {40, kControlOptionShift, "⌃⌥⇧K"}},
    {CommandId::top,
     "Top",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {16, kControlOptionShift, "⌃⌥⇧Y"}},
    {CommandId::bottom,
     "Bottom",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {45, kControlOptionShift, "⌃⌥⇧N"}},
    {CommandId::beginning,
     "Beginning",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {32, kControlOptionShift, "⌃⌥⇧U"}},
    {CommandId::end,
     "End",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {31, kControlOptionShift, "⌃⌥⇧O"}},
    {CommandId::nextCharacter,
     "Next Character",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {47, kControlOptionShift, "⌃⌥⇧."}},
    {CommandId::previousCharacter,
     "Previous Character",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {43, kControlOptionShift, "⌃⌥⇧,"}},
    {CommandId::exitNavigation,
     "Exit Navigation",
     CommandScope::whileNavigating,
     WhileScanning::drop,
     {53, kControlOptionShift, "⌃⌥⇧⎋"}},
}};

inline constexpr std::size_t kCommandCount = kCommands.size();

constexpr const CommandDefinition& commandDefinition(CommandId id) {
    return kCommands[static_cast<std::size_t>(id)];
}

constexpr std::optional<CommandId> commandNamed(std::string_view name) {
    for (const auto& command : kCommands) {
        if (command.name == name) return command.id;
    }
    return std::nullopt;
}

namespace detail {
template <std::size_t N>
constexpr std::array<std::string_view, N> namesInScope(CommandScope scope) {
    std::array<std::string_view, N> names{};
    std::size_t next = 0;
    for (const auto& command : kCommands) {
        if (command.scope == scope && next < N) names[next++] = command.name;
    }
    return names;
}
constexpr std::size_t countInScope(CommandScope scope) {
    std::size_t count = 0;
    for (const auto& command : kCommands) count += command.scope == scope ? 1 : 0;
    return count;
}
}  // namespace detail

// The commands bound to keys at all times, and those bound only while a result is navigated.
inline constexpr auto globalShortcutNames =
    detail::namesInScope<detail::countInScope(CommandScope::always)>(CommandScope::always);
inline constexpr auto navigationShortcutNames =
    detail::namesInScope<detail::countInScope(CommandScope::whileNavigating)>(
        CommandScope::whileNavigating);

}  // namespace orlo

namespace orlo::detail {
constexpr bool rowsInIdOrder() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (static_cast<std::size_t>(kCommands[i].id) != i) return false;
    }
    return true;
}
static_assert(rowsInIdOrder(), "kCommands is indexed by CommandId");
}  // namespace orlo::detail
