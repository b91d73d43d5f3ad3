#pragma once

#include "linux/support/tied_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace orlo::testing {

// A program run beside a test, tied to it, whose output is read without blocking while the
// test's event loop goes on. In place of QProcess: Qt starts its children in a way that
// ThreadSanitizer takes for a fork of its own, after which it no longer watches the test's
// main thread.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
        int output[2], errors[2];
        if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0) return;
        if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(output[0]);
            ::close(output[1]);
            return;
        }
        std::vector<const char*> argv{program.c_str()};
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        pid_ = spawnTiedChild(program.c_str(), argv.data(), environ, output[1], errors[1]);
        ::close(output[1]);
        ::close(errors[1]);
        outputFd_ = output[0];
        errorFd_ = errors[0];
    }
    ~ChildProcess() {
        kill();
        if (outputFd_ >= 0) ::close(outputFd_);
        if (errorFd_ >= 0) ::close(errorFd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether it still runs; reads what it wrote meanwhile, so that a full pipe never stops it.
    bool running() {
        drain();
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        drain();
        return false;
    }
    // Its standard output (and error) so far, taken: the next call returns only what is new.
    std::string takeOutput() {
        drain();
        return std::exchange(output_, {});
    }
    std::string takeErrors() {
        drain();
        return std::exchange(errors_, {});
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        drain();
    }

  private:
    void drain() {
        readAvailable(outputFd_, output_);
        readAvailable(errorFd_, errors_);
    }
    static void readAvailable(int fd, std::string& into) {
        if (fd < 0) return;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, static_cast<size_t>(count));
    }

    pid_t pid_ = -1;
    int outputFd_ = -1, errorFd_ = -1;
    std::string output_, errors_;
};

}  // namespace orlo::testing
