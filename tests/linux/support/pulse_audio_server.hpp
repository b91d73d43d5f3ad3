#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "linux/support/tied_child.hpp"

extern char** environ;

namespace orlo::testing {

// A PulseAudio server of the test's own with one null sink ("own_null"), on a private socket
// and runtime folder, started and ended by its pid: the session's server is left alone.
// Clients reach it with PULSE_SERVER=address().
class PulseAudioServer {
  public:
    explicit PulseAudioServer(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_ / "runtime");
        start();
    }
    ~PulseAudioServer() {
        kill();
        std::filesystem::remove_all(folder_);
    }
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    void start() {
        if (pid_ > 0) return;
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            // Without the session bus: the session's server already owns PulseAudio's name there.
            if (!variable.starts_with("PULSE_") &&
                !variable.starts_with("DBUS_SESSION_BUS_ADDRESS="))
                environment.push_back(variable);
        }
        environment.push_back("PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string());
        environment.push_back("PULSE_STATE_PATH=" + (folder_ / "runtime").string());
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string load =
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket();
        const char* argv[] = {"pulseaudio",
                              "--daemonize=no",
                              "--exit-idle-time=-1",
                              "-n",
                              "--system=false",
                              "--disallow-exit",
                              "--load=module-null-sink sink_name=own_null",
                              load.c_str(),
                              nullptr};
        pid_ = spawnTiedChild("pulseaudio", argv, envp.data());
        if (pid_ < 0) {
            pid_ = 0;
            return;
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(socket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Ends the server at once, as a crash would.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        std::filesystem::remove(socket());
    }

    bool running() const { return pid_ > 0 && std::filesystem::exists(socket()); }
    std::string address() const { return "unix:" + socket(); }
    std::string socket() const { return (folder_ / "native").string(); }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
};

}  // namespace orlo::testing
