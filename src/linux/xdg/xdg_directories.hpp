#pragma once

#include <filesystem>
#include <optional>

namespace orlo::linux_backend {

// Where the freedesktop base-directory and user-directory rules put Orlo's files.
struct XdgDirectories {
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path configHome();
    // The DOCUMENTS entry of user-dirs.dirs, else ~/Documents; created if missing. Nothing
    // when there is no home folder or the folder cannot be created.
    static std::optional<std::filesystem::path> documentsFolder();
    // The file that holds Orlo's preferences.
    static std::filesystem::path preferencesFile() {
        return configHome() / "orlo" / "preferences.json";
    }
};

}  // namespace orlo::linux_backend
