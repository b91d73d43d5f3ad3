/*
 * Runs parecord as a child process and measures the loudness of the raw samples it writes to a
 * pipe. The constructor starts the child and keeps the pipe's read end, waitForSound polls and
 * scans that pipe, and the destructor ends the child and closes it. A failed start leaves the
 * object without a child, so check started() before waiting.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

extern char** environ;

namespace orlo::testing {

// Records what the headless session's null sink plays, through parecord from its monitor,
// and tells whether anything louder than a threshold arrived before a deadline.
class MonitorRecorder {
  public:
    explicit MonitorRecorder(std::string source = "ci_null.monitor") {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        const std::string device = "--device=" + source;
        const char* argv[] = {"parecord",          device.c_str(), "--raw",
                              "--format=s16le",    "--channels=1", "--rate=16000",
                              "--latency-msec=20", nullptr};
        // On failure posix_spawnp may leave pid_ undefined; 0 stands for no child in started() and
        // the destructor.
        if (posix_spawnp(&pid_, "parecord", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this write end open, read would never report end of file after
        // parecord exits.
        close(pipeFds[1]);
        fd_ = pipeFds[0];
    }
    ~MonitorRecorder() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool started() const { return pid_ > 0; }

    // True as soon as a sample's magnitude exceeds threshold (of 32767); false at the deadline.
    bool waitForSound(int threshold, std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        std::int16_t samples[512];
        for (;;) {
            // Worked out anew each round, so a steady stream of quiet samples can't extend the
            // deadline; less than 1 ms left truncates to 0 and ends the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return false;
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t bytes = read(fd_, samples, sizeof samples);
            if (bytes <= 0) return false;
            for (ssize_t i = 0; i < bytes / 2; ++i) {
                // Widened to int first: -32768 has magnitude 32768, which an int16_t can't hold.
                peak_ = std::max(peak_, std::abs(static_cast<int>(samples[i])));
                if (peak_ > threshold) return true;
            }
        }
    }
    int peak() const { return peak_; }

  private:
    pid_t pid_ = 0;
    int fd_ = -1;
    // Highest magnitude since construction, carried over from one waitForSound to the next.
    int peak_ = 0;
};

// True inside scripts/headless-session.sh, where PulseAudio runs with the null sink.
inline bool nullSinkAvailable() {
    // The pipeline's status is grep's, so a missing pactl also gives false.
    return std::system("pactl list short sinks 2>/dev/null | grep -q ci_null") == 0;
}

}  // namespace orlo::testing
