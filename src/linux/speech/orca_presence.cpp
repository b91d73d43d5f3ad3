#include "linux/speech/orca_presence.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "linux/speech/session_bus.hpp"

namespace orlo::linux_backend {

namespace {

constexpr auto kBusTimeout = std::chrono::milliseconds(200);

std::int64_t now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

OrcaPresence::OrcaPresence(SessionBus* bus, std::string procRoot,
                           std::chrono::milliseconds absenceLifetime)
    : bus_(bus),
      procRoot_(std::move(procRoot)),
      absenceLifetime_(absenceLifetime),
      userId_(getuid()) {}

bool OrcaPresence::isRunning() {
    if (const long pid = knownPid_.load(); pid != 0) {
        if (isOrcaProcess(pid)) return true;
        knownPid_.store(0);
    }
    if (now() < absentUntil_.load()) return false;

    if (const long pid = findOrcaProcess(); pid != 0) {
        knownPid_.store(pid);
        return true;
    }
    // A bus answer is not tied to a pid we could re-check, so it is asked again each time;
    // only an Orca under another process name (say, run from a source tree) takes this path.
    if (bus_ && bus_->nameHasOwner(kOrcaBusName, kBusTimeout).value_or(false)) return true;

    absentUntil_.store(now() + std::chrono::nanoseconds(absenceLifetime_).count());
    return false;
}

bool OrcaPresence::isOrcaProcess(long pid) const {
    const std::string folder = procRoot_ + "/" + std::to_string(pid);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != userId_) return false;
    const int fd = open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char name[32] = {};
    const ssize_t length = read(fd, name, sizeof name - 1);
    close(fd);
    // comm ends in a line feed; the whole name must match, so "orca-helper" is not Orca.
    const std::size_t expected = std::strlen(kOrcaProcessName);
    return length == static_cast<ssize_t>(expected + 1) &&
           std::memcmp(name, kOrcaProcessName, expected) == 0 && name[expected] == '\n';
}

long OrcaPresence::findOrcaProcess() const {
    std::unique_ptr<DIR, CloseDir> proc(opendir(procRoot_.c_str()));
    if (!proc) return 0;
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (isOrcaProcess(pid)) return pid;
    }
    return 0;
}

}  // namespace orlo::linux_backend
