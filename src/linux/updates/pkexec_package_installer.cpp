/*
 * Installs a downloaded package by running apt-get through pkexec, and opens folders in the
 * desktop's file manager. One installation runs at a time: running_ holds its process and doubles
 * as the busy flag. The process's signals lead to a single finishing step, which clears that flag
 * and then hands the caller an outcome. Starting does not block, so the result normally arrives
 * later through the event loop.
 */
#include "linux/updates/pkexec_package_installer.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace orlo::linux_backend {
namespace {

// pkexec's own exit codes: the user dismissed the password dialog, or no one could be asked.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNoAgent = 127;
constexpr qsizetype kDetailCharacters = 300;

}  // namespace

PkexecPackageInstaller::PkexecPackageInstaller(Logger& logger,
                                               std::optional<std::filesystem::path> pkexec,
                                               std::filesystem::path downloadFolder)
    : logger_(logger), pkexec_(std::move(pkexec)), downloadFolder_(std::move(downloadFolder)) {}

PkexecPackageInstaller::~PkexecPackageInstaller() {
    // An installation still running belongs to apt now: Orlo only stops listening.
    if (running_) {
        // The handlers capture this, so they must be cut off before the object goes. The caller's
        // done is then not called for this installation.
        running_->disconnect();
        // Released rather than deleted, because QProcess's destructor kills a child that is still
        // running.
        running_.release()->setParent(nullptr);
    }
}

// Searches the PATH. Without a result, install reports a failure instead of starting anything.
std::optional<std::filesystem::path> PkexecPackageInstaller::systemPkexec() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (found.isEmpty()) return std::nullopt;
    return std::filesystem::path(found.toStdString());
}

std::filesystem::path PkexecPackageInstaller::userDownloadFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Downloads");
    return folder.toStdString();
}

void PkexecPackageInstaller::install(const std::filesystem::path& package,
                                     std::function<void(InstallResult)> done) {
    // Here done is called before install returns, so callers must be ready for an immediate
    // answer.
    if (!pkexec_ || running_) {
        done({InstallOutcome::failed, running_ ? "an installation is running." : "no pkexec."});
        return;
    }
    running_ = std::make_unique<QProcess>();
    QProcess& process = *running_;
    process.setProgram(QString::fromStdString(pkexec_->string()));
    // apt takes a file for a package only when its name is a path; without a terminal it
    // cannot ask, and the password is the user's consent.
    process.setArguments(
        {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
         QStringLiteral("./") + QString::fromStdString(package.filename().string())});
    process.setWorkingDirectory(QString::fromStdString(package.parent_path().string()));
    // Error output joins normal output, so the single readAll below picks up apt's error messages
    // for the log and the failure detail.
    process.setProcessChannelMode(QProcess::MergedChannels);
    logger_.log("Running " + pkexec_->string() + " apt-get install -y ./" +
                package.filename().string() + " in " + package.parent_path().string());
    // Both handlers end here. running_ is emptied before done is called, so done may start the
    // next installation straight away.
    auto finish = [this, done](InstallResult result) {
        // The process is deleted later: this runs from its own signal.
        running_.release()->deleteLater();
        done(std::move(result));
    };
    QObject::connect(&process, &QProcess::errorOccurred,
                     [this, finish](QProcess::ProcessError error) {
                         // Other errors, such as a crash, are still followed by finished, which
                         // reports them. Only a process that never started gets no finished
                         // signal, so handling just this case keeps done to one call.
                         if (error != QProcess::FailedToStart) return;
                         finish({InstallOutcome::failed, running_->errorString().toStdString()});
                     });
    QObject::connect(
        &process, &QProcess::finished, [this, finish](int code, QProcess::ExitStatus status) {
            // Read before finish, which empties running_.
            const QString output = QString::fromLocal8Bit(running_->readAll()).trimmed();
            logger_.log("The installer ended with status " + std::to_string(code) + ": " +
                        output.toStdString());
            // The exit code means something only after a normal exit, so each comparison checks
            // the status too; a crash falls through to the general failure below.
            if (status == QProcess::NormalExit && code == 0)
                return finish({InstallOutcome::installed, {}});
            if (status == QProcess::NormalExit && code == kPkexecDismissed)
                return finish({InstallOutcome::cancelled, {}});
            if (status == QProcess::NormalExit && code == kPkexecNoAgent)
                return finish({InstallOutcome::failed, "no one could be asked for the password."});
            // The end of the output is kept: of 1000 characters, the last 300. The full text is
            // already in the log.
            finish({InstallOutcome::failed, output.right(kDetailCharacters).toStdString()});
        });
    // Comes after the handlers are connected, since a failed start may be reported from within
    // this call. finish then empties running_, so process is not used afterwards.
    process.start();
}

// A failure is only logged; the caller does not learn of it.
void PkexecPackageInstaller::showFolder(const std::filesystem::path& folder) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))))
        logger_.log("Could not open the folder " + folder.string());
}

}  // namespace orlo::linux_backend
