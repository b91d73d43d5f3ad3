/*
 * Starts one child process and owns it until destruction. The constructor stores the pid only when
 * the spawn succeeds, so zero means nothing to end, and running() clears it again once it has
 * reaped the child.
 */
#include "linux/process/resident_script.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

extern char** environ;

namespace orlo::linux_backend {

ResidentScript::ResidentScript(const std::filesystem::path& script, const std::string& argument) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = script.string();
    std::array<char*, 3> argv{const_cast<char*>(program.c_str()),
                              const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ResidentScript::~ResidentScript() {
    // Reaps a child that has already ended, so no signal goes to a pid the system may have given
    // to another process.
    if (!running()) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked every 20 ms, so a script that obeys quickly does not hold up the destructor for
        // the full two seconds.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    // SIGKILL cannot be ignored, so this wait collects the child and leaves no zombie.
    waitpid(pid_, nullptr, 0);
}

bool ResidentScript::running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
    return pid_ > 0;
}

}  // namespace orlo::linux_backend
