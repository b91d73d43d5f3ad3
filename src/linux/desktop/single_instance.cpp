#include "linux/desktop/single_instance.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDeleted = " (deleted)";

// Where the process's executable lies; a file replaced since the start (a rebuild, an
// upgrade) keeps its old path with " (deleted)" appended.
std::optional<fs::path> executableOf(const fs::path& process) {
    std::error_code error;
    std::string target = fs::read_symlink(process / "exe", error).string();
    if (error || target.empty()) return std::nullopt;
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return fs::path(target);
}

struct ProcessStat {
    char state = '?';
    unsigned long long startTime = 0;  // clock ticks after boot
};

std::optional<ProcessStat> statOf(const fs::path& process) {
    std::ifstream file(process / "stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name in parentheses may hold blanks and parentheses: fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    ProcessStat stat;
    fields >> stat.state;
    std::string skipped;
    for (int field = 4; field < 22; ++field) fields >> skipped;  // ppid ... itrealvalue
    fields >> stat.startTime;
    if (!fields) return std::nullopt;
    return stat;
}

bool gone(pid_t pid) {
    const auto stat = statOf(fs::path("/proc") / std::to_string(pid));
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

}  // namespace

std::vector<pid_t> SingleInstance::olderCopies() {
    const pid_t self = ::getpid();
    const fs::path selfDir = fs::path("/proc") / std::to_string(self);
    const auto ownExecutable = executableOf(selfDir);
    const auto ownStat = statOf(selfDir);
    if (!ownExecutable || !ownStat) return {};
    struct stat ownFile {};
    const bool haveOwnFile = ::stat("/proc/self/exe", &ownFile) == 0;

    std::vector<pid_t> copies;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        const auto executable = executableOf(entry.path());
        if (!executable) continue;
        // The same file, by path or (for a copy reached through another path) by inode.
        struct stat file {};
        const bool sameFile = haveOwnFile && ::stat((entry.path() / "exe").c_str(), &file) == 0 &&
                              file.st_dev == ownFile.st_dev && file.st_ino == ownFile.st_ino;
        if (*executable != *ownExecutable && !sameFile) continue;
        const auto stat = statOf(entry.path());
        if (!stat || stat->state == 'Z') continue;
        const bool older = stat->startTime < ownStat->startTime ||
                           (stat->startTime == ownStat->startTime && pid < self);
        if (older) copies.push_back(pid);
    }
    return copies;
}

void SingleInstance::endOlderCopies(Logger& logger, std::chrono::milliseconds patience) {
    const auto copies = olderCopies();
    for (const pid_t pid : copies) {
        if (::kill(pid, SIGKILL) == 0) logger.log("Ended the older Orlo " + std::to_string(pid));
    }
    // A killed copy keeps its hot keys until the X server sees its connection close.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (const pid_t pid : copies) {
        while (!gone(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The X server frees their grabs only once it has noticed the closed connection.
    if (!copies.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

}  // namespace orlo::linux_backend
