#include "core/shortcuts/shortcut_store.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace orlo {
namespace {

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
    auto merged = decodeShortcuts(
        std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    if (!merged) return std::nullopt;

    for (const auto& fallback : *defaults) {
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
    if (!encoded) return;
    preferences_.setData(kUserShortcutsKey,
                         std::vector<std::uint8_t>(encoded->begin(), encoded->end()));
    preferences_.commit();
}

bool ShortcutStore::loadShortcuts() {
    seedShortcuts();
    if (!preferences_.hasKey(kUserShortcutsKey)) return false;
    auto merged = mergeShortcuts();
    if (!merged) return false;
    shortcuts_ = std::move(*merged);
    for (const auto& shortcut : shortcuts_) {
        logger_.log(shortcut.name + ", " + shortcut.keyName + ", " +
                    std::to_string(shortcut.modifiers) + ", " + std::to_string(shortcut.key));
    }
    return true;
}

}  // namespace orlo
