#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/shortcuts/shortcut.hpp"
#include "core/support/logger.hpp"
#include "platform/preferences.hpp"

namespace orlo {

inline constexpr const char* kUserShortcutsKey = "userShortcuts";
inline constexpr const char* kShortcutsUnreadable =
    "Shortcuts could not be read; using the defaults.";

// How a load of the shortcut list went.
enum class ShortcutLoad {
    loaded,         // the user's list, merged with the defaults
    usingDefaults,  // the user's copy cannot be read: the defaults serve this run, the copy stays
    failed,         // no defaults to load: the previous list stays
};

// The process-wide shortcut list and its storage: the defaults file among the resources and
// the user's copy under "userShortcuts", merged at every load so that new defaults appear
// while the user's choices stay. Main thread only.
class ShortcutStore {
  public:
    // defaultsFile: the "Shortcuts.json" resource, or nothing when the resources lack it.
    ShortcutStore(Preferences& preferences, Logger& logger,
                  std::optional<std::filesystem::path> defaultsFile);

    std::vector<Shortcut>& shortcuts() { return shortcuts_; }
    const std::vector<Shortcut>& shortcuts() const { return shortcuts_; }

    // Stores the defaults file's bytes unchanged when there is no user copy yet.
    void seedShortcuts();
    // The user's list with every default whose name it lacks appended, stored back; nothing
    // when either list cannot be read or decoded (the stored bytes are then left alone).
    std::optional<std::vector<Shortcut>> mergeShortcuts();
    // Stores the list in memory as the user's copy.
    void saveShortcuts();
    // Seeds, merges and replaces the list in memory, logging each entry. A user copy that cannot
    // be read is left untouched and the defaults are used instead, for this run only.
    ShortcutLoad loadShortcuts();

  private:
    std::optional<std::vector<Shortcut>> readDefaults() const;
    void store(const std::vector<Shortcut>& shortcuts);

    Preferences& preferences_;
    Logger& logger_;
    std::optional<std::filesystem::path> defaultsFile_;
    std::vector<Shortcut> shortcuts_;
};

}  // namespace orlo
