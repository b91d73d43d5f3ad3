#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace orlo::testing {

// A sleeping process with the given process name (a copy of sleep under that name), ended
// by its pid when the object goes.
class FakeProcess {
  public:
    explicit FakeProcess(const std::string& name) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("orlo-fake-process-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::create_directories(folder_);
        const auto program = folder_ / name;
        std::filesystem::copy_file("/bin/sleep", program,
                                   std::filesystem::copy_options::overwrite_existing);
        const char* argv[] = {name.c_str(), "60", nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            pid_ = 0;
        // The kernel renames the process at exec; wait for that before anyone looks.
        for (int i = 0; i < 200 && pid_ > 0 && comm() != name; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeProcess() {
        stop();
        std::filesystem::remove_all(folder_);
    }
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    pid_t pid() const { return pid_; }

  private:
    std::string comm() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/comm");
        std::string name;
        std::getline(file, name);
        return name;
    }
    std::filesystem::path folder_;
    pid_t pid_ = 0;
};

}  // namespace orlo::testing
