/*
 * Works out the configuration and documents folders from the environment and the user-dirs.dirs
 * file. configHome always yields a path, with /tmp standing in for a missing home, while
 * documentsFolder needs a real home and yields nothing without one.
 */
#include "linux/xdg/xdg_directories.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace orlo::linux_backend {
namespace {

// An empty HOME counts as unset.
std::optional<std::filesystem::path> home() {
    const char* value = std::getenv("HOME");
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs; only $HOME is expanded there.
std::optional<std::filesystem::path> documentsFromUserDirs(const std::filesystem::path& homeDir) {
    // If the file cannot be opened, the first getline fails and the result is nothing, which leads
    // the caller to ~/Documents.
    std::ifstream file(XdgDirectories::configHome() / "user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(file, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        const auto end = line.rfind('"');
        // The prefix is 19 characters long, its quote at index 18. A line without a closing quote
        // finds that one again, and 18 < 19 rejects it.
        if (end == std::string::npos || end < prefix.size()) return std::nullopt;
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // With the home /home/u, "$HOME/Docs" becomes /home/u/Docs, while "$HOME/" is trimmed to
        // /home/u and then counts as unset.
        if (value.rfind("$HOME", 0) == 0) value = homeDir.string() + value.substr(5);
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // The user-dirs rules fall back to the home folder itself; treat that as unset so
        // the log does not land loose in $HOME.
        if (value.empty() || value[0] != '/' || std::filesystem::path(value) == homeDir) {
            return std::nullopt;
        }
        return std::filesystem::path(value);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path XdgDirectories::configHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is ignored.
    if (value && value[0] == '/') return value;
    return home().value_or("/tmp") / ".config";
}

std::optional<std::filesystem::path> XdgDirectories::documentsFolder() {
    const auto homeDir = home();
    if (!homeDir) return std::nullopt;
    auto folder = documentsFromUserDirs(*homeDir).value_or(*homeDir / "Documents");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This check decides, not the error from creating: an existing folder passes, a plain file of
    // that name does not.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

}  // namespace orlo::linux_backend
