/*
 * Answers whether an Orca runs in this session, going from the cheapest test to the dearest.
 * isRunning first re-checks the remembered pid, then honours a recent "absent" answer, then
 * searches the process table and last asks the bus who owns Orca's service names. Both searches
 * compare the display in the process's environment with the one worked out in the constructor. The
 * remembered pid and the end of the absence are atomics shared between calls.
 */
#include "linux/speech/orca_presence.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "linux/speech/orca_service.hpp"
#include "linux/speech/session_bus.hpp"

namespace orlo::linux_backend {

namespace {

// This bounds each call, so asking for both service names can take up to 400 ms.
constexpr auto kBusTimeout = std::chrono::milliseconds(200);
constexpr std::string_view kDisplayVariable = "DISPLAY=";

std::int64_t now() {
    // The count is in the clock's own ticks, which are nanoseconds in the usual Linux standard
    // libraries; isRunning adds nanoseconds to it.
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The DISPLAY of a process's starting environment, or nothing when it has none.
std::optional<std::string> displayOf(const std::string& processFolder) {
    std::ifstream file(processFolder + "/environ", std::ios::binary);
    if (!file) return std::nullopt;
    // Files under /proc report a size of 0, so the content is read to its end instead of by size.
    const std::string environment((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        // The last entry may lack its closing NUL.
        if (end == std::string::npos) end = environment.size();
        const std::string_view entry(environment.data() + start, end - start);
        if (entry.starts_with(kDisplayVariable))
            return std::string(entry.substr(kDisplayVariable.size()));
        start = end + 1;
    }
    return std::nullopt;
}

// The pid of the client owning a bus name, or 0 when nobody owns it.
long ownerPid(GDBusConnection* bus, const char* name) {
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kBusTimeout.count()), nullptr, &failure);
    // Any failure counts as no owner, a timeout as well as an unknown name.
    if (!reply) {
        g_error_free(failure);
        return 0;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<long>(pid);
}

}  // namespace

std::string normalisedDisplay(std::string_view display) {
    // The last colon is taken because a host may contain colons itself. "localhost:10.0" becomes
    // ":10", and a value without a colon is returned unchanged.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::string(display);
    std::string_view host = display.substr(0, colon);
    if (host == "unix" || host == "localhost") host = {};
    std::string_view number = display.substr(colon + 1);
    if (const std::size_t dot = number.find('.'); dot != std::string_view::npos)
        number = number.substr(0, dot);
    return std::string(host) + ":" + std::string(number);
}

OrcaPresence::OrcaPresence(SessionBus* bus, std::string procRoot,
                           std::chrono::milliseconds absenceLifetime,
                           std::optional<std::string> display)
    : bus_(bus),
      procRoot_(std::move(procRoot)),
      absenceLifetime_(absenceLifetime),
      userId_(getuid()) {
    // An empty display passed in is not replaced by $DISPLAY; it stands for a session without one.
    if (!display) {
        if (const char* own = std::getenv("DISPLAY")) display = own;
    }
    if (display && !display->empty()) display_ = normalisedDisplay(*display);
}

bool OrcaPresence::isRunning() {
    if (const long pid = knownPid_.load(); pid != 0) {
        // Only owner and name are checked again; the display was compared when the pid was found.
        if (isOrcaProcess(pid)) return true;
        // Going on to the search lets an Orca that restarted under a new pid be found in this same
        // call.
        knownPid_.store(0);
    }
    if (now() < absentUntil_.load()) return false;

    if (const long pid = findOrcaProcess(); pid != 0) {
        knownPid_.store(pid);
        return true;
    }
    // A bus answer is not tied to a pid we could re-check, so it is asked again each time;
    // only an Orca under another process name (say, run from a source tree) takes this path.
    if (busServiceInThisSession()) return true;

    // The time is taken anew after the search, so a slow search does not use up the lifetime of
    // its own answer.
    absentUntil_.store(now() + std::chrono::nanoseconds(absenceLifetime_).count());
    return false;
}

bool OrcaPresence::isOrcaProcess(long pid) const {
    const std::string folder = procRoot_ + "/" + std::to_string(pid);
    struct stat info {};
    // The folder of a process that has ended is gone, so stat fails; one owned by another user is
    // refused here.
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != userId_) return false;
    const int fd = open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char name[32] = {};
    const ssize_t length = read(fd, name, sizeof name - 1);
    close(fd);
    // comm ends in a line feed; the whole name must match, so "orca-helper" is not Orca.
    const std::size_t expected = std::strlen(kOrcaProcessName);
    // Five bytes are expected, the four of "orca" and the line feed.
    return length == static_cast<ssize_t>(expected + 1) &&
           std::memcmp(name, kOrcaProcessName, expected) == 0 && name[expected] == '\n';
}

bool OrcaPresence::inThisSession(long pid) const {
    if (display_.empty()) return true;
    const auto display = displayOf(procRoot_ + "/" + std::to_string(pid));
    // A process whose environment cannot be read is treated like one that names no display.
    return !display || display->empty() || normalisedDisplay(*display) == display_;
}

long OrcaPresence::findOrcaProcess() const {
    std::unique_ptr<DIR, CloseDir> proc(opendir(procRoot_.c_str()));
    if (!proc) return 0;
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names such as "self" parse as 0, and names with anything after the digits leave *end
        // set; both are skipped.
        if (pid <= 0 || *end != '\0') continue;
        // The display is read only for processes named orca, so the search stays cheap.
        if (isOrcaProcess(pid) && inThisSession(pid)) return pid;
    }
    return 0;
}

bool OrcaPresence::busServiceInThisSession() const {
    if (!bus_) return false;
    GDBusConnection* bus = bus_->connection();
    if (!bus) return false;
    for (const OrcaService& service : kOrcaServices) {
        const long pid = ownerPid(bus, service.busName);
        // An owner on another display does not end the search, since the other name may belong to
        // this session's Orca.
        if (pid != 0 && inThisSession(pid)) return true;
    }
    return false;
}

}  // namespace orlo::linux_backend
