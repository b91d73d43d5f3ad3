#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/support/logger.hpp"
#include "platform/package_installer.hpp"

class QProcess;

namespace orlo::linux_backend {

// Debian packages installed with `pkexec apt-get install -y ./FILE` (polkit asks for the
// administrator's password, apt resolves the dependencies), in the user's download folder.
class PkexecPackageInstaller final : public PackageInstaller {
  public:
    // `pkexec`: the program that raises the privileges, nothing when the system has none.
    PkexecPackageInstaller(Logger& logger, std::optional<std::filesystem::path> pkexec,
                           std::filesystem::path downloadFolder);
    ~PkexecPackageInstaller() override;

    // pkexec from the PATH, when there is one.
    static std::optional<std::filesystem::path> systemPkexec();
    // The XDG download folder (~/Downloads unless user-dirs.dirs says otherwise).
    static std::filesystem::path userDownloadFolder();

    std::filesystem::path downloadFolder() const override { return downloadFolder_; }
    bool canInstall() const override { return pkexec_.has_value(); }
    void install(const std::filesystem::path& package,
                 std::function<void(InstallResult)> done) override;
    void showFolder(const std::filesystem::path& folder) override;

  private:
    Logger& logger_;
    std::optional<std::filesystem::path> pkexec_;
    std::filesystem::path downloadFolder_;
    std::unique_ptr<QProcess> running_;
};

}  // namespace orlo::linux_backend
