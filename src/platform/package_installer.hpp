#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orlo {

enum class InstallOutcome {
    installed,
    cancelled,  // the user refused the administrator's password
    failed,
};

struct InstallResult {
    InstallOutcome outcome = InstallOutcome::failed;
    std::string detail;  // why it failed, in the installer's words
};

// The system's package installer and the folder downloads are kept in.
class PackageInstaller {
  public:
    virtual ~PackageInstaller() = default;
    PackageInstaller() = default;
    PackageInstaller(const PackageInstaller&) = delete;
    PackageInstaller& operator=(const PackageInstaller&) = delete;

    // The user's download folder, where a downloaded update is kept.
    virtual std::filesystem::path downloadFolder() const = 0;
    // Whether packages can be installed from here, with privilege escalation.
    virtual bool canInstall() const = 0;
    // Installs the package file with the administrator's consent, in the background; `done`
    // runs once on the main thread. Main thread only.
    virtual void install(const std::filesystem::path& package,
                         std::function<void(InstallResult)> done) = 0;
    // Opens the folder in the desktop's file manager.
    virtual void showFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace orlo
