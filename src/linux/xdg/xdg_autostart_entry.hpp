#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_writer.hpp"
#include "platform/login_launch.hpp"

namespace orlo::linux_backend {

// The name of the entry, both among the resources and in the autostart folder.
inline constexpr const char* kAutostartEntryName = "orlo.desktop";

// The program as the Exec key of a desktop entry holds it: quoted as one argument, with the
// escapes of the Desktop Entry rules; nothing when the path cannot be written there (control
// characters, bytes that are not UTF-8).
std::optional<std::string> desktopEntryExec(const std::filesystem::path& program);

// Launch at login as an XDG autostart entry: the template among the resources, with its Exec
// line pointing at the program, written whole into the autostart folder, where the desktop
// session looks at login.
class XdgAutostartEntry final : public LoginLaunch {
  public:
    // `templateFile`: nothing when the resources were not found; `program`: what the entry
    // starts, an absolute path.
    XdgAutostartEntry(FileWriter& writer, std::filesystem::path folder,
                      std::optional<std::filesystem::path> templateFile,
                      std::filesystem::path program);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::filesystem::path defaultFolder();
    // The `orlo` command that starts the running program, installed or in a build tree.
    static std::filesystem::path runningOrlo();

    std::optional<std::string> prepareFolder() override;
    bool installed() override;
    std::optional<std::string> install() override;
    std::optional<std::string> remove() override;

    std::filesystem::path entry() const { return folder_ / kAutostartEntryName; }

  private:
    FileWriter& writer_;
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> template_;
    std::filesystem::path program_;
};

}  // namespace orlo::linux_backend
