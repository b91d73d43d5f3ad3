/*
 * Starts the test window program and makes its window the active one, so that a test knows where
 * known content lies on the screen. The child prints the places of its parts over a pipe, then a
 * ready line; after that its window is looked up by title, activated and measured. These steps run
 * in the constructor, and a step that fails leaves the object inactive with a reason to print. The
 * waiting on the X server goes through a polling helper that tests can use too. Check that the
 * window is active before asking for places, since they are worked out from the measured frame.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "core/support/geometry.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_window_system.hpp"

extern char** environ;

namespace orlo::testing {

// Polls the condition until it holds or the time is up; gives its last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock is read, so it runs at least once even with a limit
    // of zero, and a slow condition can overrun the limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The test window program as a child process, made the active window; knows where its
// parts lie on the screen. Ended when the object goes.
class TestWindowProcess {
  public:
    TestWindowProcess(linux_backend::X11Connection& x, std::string title, bool blank = false)
        : title_(std::move(title)) {
        int fds[2];
        // Close-on-exec keeps both original pipe ends out of the child; the copy made onto its
        // standard output does not carry the flag and stays open.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // Without blank the third entry is already null and ends the argument list there.
        const char* argv[] = {ORLO_TEST_WINDOW, title_.c_str(), blank ? "--blank" : nullptr,
                              nullptr};
        const int spawned = posix_spawn(&pid_, ORLO_TEST_WINDOW, &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its writing end, or the pipe would never report its end if the
        // child died, and readParts would sit out its whole time.
        close(fds[1]);
        if (spawned != 0) {
            // The id is not dependable after a failed spawn; zero tells the destructor that there
            // is no child to signal.
            pid_ = 0;
            close(fds[0]);
            return;
        }
        readParts(fds[0]);
        close(fds[0]);
        if (ready_) findAndActivate(x);
    }
    ~TestWindowProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie stays behind and the process has ended before the
        // next test starts.
        waitpid(pid_, nullptr, 0);
    }
    TestWindowProcess(const TestWindowProcess&) = delete;
    TestWindowProcess& operator=(const TestWindowProcess&) = delete;

    // Shown, found on the X server and active.
    bool active() const { return active_; }
    // Why the window is not active, for the test's message.
    const std::string& problem() const { return problem_; }
    WindowId window() const { return window_; }
    // The window's place on the screen.
    Rect frame() const { return frame_; }
    // A part's place on the screen ("first", "second", "button").
    Rect part(const std::string& name) const {
        // An unknown name throws, and so does any name for a blank window, which reports no parts.
        const Rect inside = parts_.at(name);
        return {frame_.x + inside.x, frame_.y + inside.y, inside.width, inside.height};
    }

  private:
    void readParts(int fd) {
        std::string text;
        // One deadline covers all the reads, so output that trickles in cannot stretch the wait
        // beyond 15 seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (text.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd poller{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) return;
            char buffer[512];
            const ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) return;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        std::istringstream lines(text);
        std::string name;
        Rect place;
        // A line such as "first 40 40 400 42" becomes one entry; the word "ready" ends the loop
        // before numbers are expected.
        while (lines >> name && name != "ready" &&
               lines >> place.x >> place.y >> place.width >> place.height)
            parts_[name] = place;
        ready_ = true;
    }

    void findAndActivate(linux_backend::X11Connection& x) {
        linux_backend::X11WindowSystem windows(x);
        xcb_ewmh_connection_t* ewmh = x.ewmh();
        const bool found = eventually([&] {
            xcb_ewmh_get_windows_reply_t clients{};
            if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, 0), &clients,
                                                nullptr))
                return false;
            // Titles are compared whole, and the last match wins, so tests need a title of their
            // own.
            for (std::uint32_t i = 0; i < clients.windows_len; ++i)
                if (windows.title(clients.windows[i]).text == title_) window_ = clients.windows[i];
            xcb_ewmh_get_windows_reply_wipe(&clients);
            return window_ != 0;
        });
        if (!found) {
            problem_ = "not in the client list";
            return;
        }
        active_ = eventually([&] {
            // The activation is repeated on each attempt, and timeout ends a --sync that would
            // wait on. Its exit status is not used, because the check below decides.
            std::system(("timeout 5 xdotool windowactivate --sync " + std::to_string(window_) +
                         " >/dev/null 2>&1")
                            .c_str());
            const auto front = windows.frontmostApplication();
            const auto frame = windows.frame(window_);
            // Written on each attempt, so that after a timeout it tells which window was in front
            // at the last one.
            problem_ = "front window " + (front ? std::to_string(front->activeWindow) : "none") +
                       ", ours " + std::to_string(window_);
            if (!front || front->activeWindow != window_ || !frame) return false;
            frame_ = *frame;
            return true;
        });
    }

    std::string title_;
    std::string problem_ = "not shown";
    pid_t pid_ = 0;
    bool ready_ = false;
    bool active_ = false;
    WindowId window_ = 0;
    Rect frame_;
    std::map<std::string, Rect> parts_;
};

}  // namespace orlo::testing
