/*
 * Runs a real speech-dispatcher as a child process for tests that need to stop, crash or restart
 * it. The constructor calls start, which returns when the socket appears or the wait runs out;
 * after stop or kill, start can be called again on the same folder. Socket, pid file and log share
 * that folder, and the destructor deletes it, so read log() before then.
 */
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "linux/support/tied_child.hpp"

namespace orlo::testing {

// A speech-dispatcher of the test's own on a private socket, logging everything it is asked
// to its folder, started and ended by its pid (the session's shared daemon is left alone).
// Clients reach it with SPEECHD_ADDRESS=address().
class SpeechDispatcherDaemon {
  public:
    // The folder must be the daemon's alone, as the destructor removes it with everything in it.
    explicit SpeechDispatcherDaemon(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        start();
    }
    ~SpeechDispatcherDaemon() {
        stop();
        std::filesystem::remove_all(folder_);
    }
    SpeechDispatcherDaemon(const SpeechDispatcherDaemon&) = delete;
    SpeechDispatcherDaemon& operator=(const SpeechDispatcherDaemon&) = delete;

    void start() {
        if (pid_ > 0) return;
        const std::string socket = socketPath();
        const std::string pidFile = (folder_ / "pid").string();
        const std::string logs = folder_.string();
        // With -s the daemon stays in the foreground, so pid_ is the daemon itself; -t 0 keeps it
        // from shutting down when no client is connected.
        const char* argv[] = {"speech-dispatcher",
                              "-s",
                              "-t",
                              "0",
                              "-l",
                              "5",
                              "-c",
                              "unix_socket",
                              "-S",
                              socket.c_str(),
                              "-P",
                              pidFile.c_str(),
                              "-L",
                              logs.c_str(),
                              nullptr};
        pid_ = spawnTiedChild("speech-dispatcher", argv);
        if (pid_ < 0) {
            pid_ = 0;
            return;
        }
        // Waits up to 200 x 25 ms = 5 s and then returns either way; running() tells whether the
        // socket came up.
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Ends the daemon at once, as a crash would.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        // A killed daemon can't remove its socket, and a leftover one would end the wait in the
        // next start at once.
        std::filesystem::remove(socketPath());
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Gives the daemon 100 x 20 ms = 2 s to exit by itself; WNOHANG returns 0 while it still
        // runs. After that kill ends it.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill();
    }

    bool running() const { return pid_ > 0 && std::filesystem::exists(socketPath()); }
    std::string address() const { return "unix_socket:" + socketPath(); }
    std::string socketPath() const { return (folder_ / "speechd.sock").string(); }
    // Everything the daemon logged so far.
    std::string log() const {
        // A missing file reads as an empty string.
        std::ifstream file(folder_ / "speech-dispatcher.log");
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
};

}  // namespace orlo::testing
