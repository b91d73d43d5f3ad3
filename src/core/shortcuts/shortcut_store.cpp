/*
 * Keeps the shortcut list in memory in step with the user's stored copy and the defaults file.
 * loadShortcuts drives the rest: it seeds a missing copy, reads the defaults, merges the two and
 * only then replaces the list in memory. Writes of an edited or merged list go through store,
 * which encodes and commits. A stored copy that cannot be decoded is not overwritten during a
 * load.
 */
#include "core/shortcuts/shortcut_store.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace orlo {
namespace {

// No path, a file that does not open and a failed read all give nothing, while an empty file gives
// an empty string. Binary mode keeps the bytes exact for seeding.
std::optional<std::string> readFile(const std::optional<std::filesystem::path>& file) {
    if (!file) return std::nullopt;
    std::ifstream stream(*file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

ShortcutStore::ShortcutStore(Preferences& preferences, Logger& logger,
                             std::optional<std::filesystem::path> defaultsFile)
    : preferences_(preferences), logger_(logger), defaultsFile_(std::move(defaultsFile)) {}

void ShortcutStore::seedShortcuts() {
    // Only the key's presence counts, not whether its data decodes, so an unreadable user copy is
    // never replaced by the defaults here.
    if (preferences_.hasKey(kUserShortcutsKey)) return;
    const auto bytes = readFile(defaultsFile_);
    if (!bytes) return;
    preferences_.setData(kUserShortcutsKey,
                         std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    preferences_.commit();
}

std::optional<std::vector<Shortcut>> ShortcutStore::readDefaults() const {
    const auto bytes = readFile(defaultsFile_);
    if (!bytes) return std::nullopt;
    return decodeShortcuts(*bytes);
}

std::optional<std::vector<Shortcut>> ShortcutStore::mergeShortcuts() {
    const auto defaults = readDefaults();
    if (!defaults) return std::nullopt;
    const auto stored = preferences_.dataValue(kUserShortcutsKey);
    if (!stored) return std::nullopt;
    // The view only borrows the stored bytes; the decoded entries own their strings.
    auto merged = decodeShortcuts(
        std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    if (!merged) return std::nullopt;

    for (const auto& fallback : *defaults) {
        // Entries match by name alone, so a command the user moved to another key keeps that key.
        // Stored A with defaults A and B gives the user's A followed by the default B. A default
        // the user deleted is appended again for the same reason.
        const bool named = std::any_of(merged->begin(), merged->end(), [&](const Shortcut& entry) {
            return entry.name == fallback.name;
        });
        if (!named) merged->push_back(fallback);
    }
    store(*merged);
    return merged;
}

void ShortcutStore::saveShortcuts() {
    store(shortcuts_);
}

void ShortcutStore::store(const std::vector<Shortcut>& shortcuts) {
    const auto encoded = encodeShortcuts(shortcuts);
    // A list that cannot be encoded leaves the previously stored copy in place.
    if (!encoded) return;
    preferences_.setData(kUserShortcutsKey,
                         std::vector<std::uint8_t>(encoded->begin(), encoded->end()));
    preferences_.commit();
}

ShortcutLoad ShortcutStore::loadShortcuts() {
    // Seeding comes first so that a first run finds a copy to merge instead of falling back to the
    // defaults.
    seedShortcuts();
    auto defaults = readDefaults();
    if (!defaults) {
        logger_.log("The default shortcuts cannot be read; no shortcut is loaded.");
        return ShortcutLoad::failed;
    }
    ShortcutLoad outcome = ShortcutLoad::loaded;
    auto merged = preferences_.hasKey(kUserShortcutsKey) ? mergeShortcuts() : std::nullopt;
    if (!merged) {
        // Without this the user would be left without a single working key, in silence.
        logger_.log(std::string("The stored \"") + kUserShortcutsKey +
                    "\" cannot be read; it is kept as it is and the default shortcuts are used "
                    "for this run.");
        // The defaults go into memory without a call to store, which is what keeps the unreadable
        // copy intact.
        merged = std::move(defaults);
        outcome = ShortcutLoad::usingDefaults;
    }
    shortcuts_ = std::move(*merged);
    for (const auto& shortcut : shortcuts_) {
        logger_.log(shortcut.name + ", " + shortcut.keyName + ", " +
                    std::to_string(shortcut.modifiers) + ", " + std::to_string(shortcut.key));
    }
    return outcome;
}

}  // namespace orlo
