/*
 * Finds helper scripts by plain name in one folder and runs them to completion on the calling
 * thread. Both locate() and run() go through resource(), so they accept the same names. run()
 * spawns the script with a pipe on each output, drains both pipes until they close or the deadline
 * passes, then reaps the child and turns its status into either output or an error. A result whose
 * started flag is still false means no process was created.
 */
#include "linux/process/spawn_script_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "linux/process/descriptor.hpp"

extern char** environ;

namespace orlo::linux_backend {

namespace {

// More than any answer of a helper script; the rest is read and dropped.
constexpr std::size_t kMaxCaptured = 64 * 1024;

std::string withoutTrailingLineFeeds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Without a line feed, find() gives npos and the whole text is taken. A blank first line gives an
// empty string, and run() then adds no reason.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

std::optional<std::filesystem::path> SpawnScriptRunner::resource(std::string_view name) const {
    // Only plain names: a resource never reaches outside the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::error_code error;
    const auto path = std::filesystem::absolute(folder_ / name, error);
    if (error || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

std::optional<std::string> SpawnScriptRunner::locate(std::string_view name) {
    const auto path = resource(name);
    if (!path) return std::nullopt;
    return "file://" + path->string();
}

ScriptRun SpawnScriptRunner::run(std::string_view name) {
    ScriptRun result;
    const auto path = resource(name);
    if (!path) return result;

    Descriptor outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec, but the copies made by dup2 are not, so the script keeps
    // only its standard streams.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own, so that a time-out also ends whatever the script started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child's pid its group id, which the kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);

    const std::string program = path->string();
    std::array<char*, 2> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return result;
    result.started = true;
    // The parent must drop its write ends, or the reads below would never see end of file and
    // every run would last until the time-out.
    outWrite.reset();
    errWrite.reset();

    std::string out, err;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    bool timedOut = false;
    // Both pipes are polled together: draining one first could leave the script blocked on the
    // other once that pipe is full.
    std::array<pollfd, 2> fds{pollfd{outRead.get(), POLLIN, 0}, pollfd{errRead.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // The cast drops fractions, so 41.7 ms left becomes 41; adding one keeps poll from waking
        // just before the deadline.
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                // With 65,000 bytes stored, a read of 4,096 keeps 536, reaching the limit of
                // 65,536. Later reads keep nothing but still empty the pipe, so the script can go
                // on writing.
                const auto keep =
                    std::min<std::size_t>(static_cast<std::size_t>(count),
                                          kMaxCaptured - std::min(kMaxCaptured, sinks[i]->size()));
                sinks[i]->append(buffer, keep);
            } else if (count == 0 || errno != EINTR) {
                // poll skips negative descriptors, and the loop ends when both are negative. The
                // Descriptor objects still close the pipes.
                fds[i].fd = -1;
            }
        }
    }
    if (timedOut) kill(-pid, SIGKILL);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the status, which would otherwise report the SIGKILL sent above as the cause.
    if (timedOut) {
        result.error = "timed out after " + std::to_string(timeout_.count()) + " ms";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.output = withoutTrailingLineFeeds(std::move(out));
        return result;
    } else if (WIFEXITED(status)) {
        result.error = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        result.error = "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        result.error = "ended abnormally";
    }
    const std::string reason = firstLine(err);
    // Every path to here has set the error, for example "exit status 2" followed by ": " and the
    // script's own words.
    if (!reason.empty()) *result.error += ": " + reason;
    return result;
}

}  // namespace orlo::linux_backend
