#include "linux/desktop/single_instance.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

pid_t spawn(const fs::path& program, std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The process's end: its exit status, or the signal that ended it as a negative number;
// nothing when it still runs after the time.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(SingleInstance, TheNewestCopyEndsOlderCopiesOfItsExecutableOnly) {
    const fs::path folder = fs::temp_directory_path() / ("orlo-single-" + std::to_string(getpid()));
    fs::create_directories(folder / "orlo");
    fs::create_directories(folder / "impostor");
    // A copy of this test program stands for Orlo; a program of the same name that is not
    // the same file must survive.
    const fs::path copy = folder / "orlo" / "orlo";
    const fs::path impostor = folder / "impostor" / "orlo";
    fs::copy_file("/proc/self/exe", copy);
    fs::copy_file("/bin/sleep", impostor);
    fs::permissions(copy, fs::perms::owner_all);
    fs::permissions(impostor, fs::perms::owner_all);

    const pid_t older = spawn(copy, {"--sleep"});
    const pid_t sameName = spawn(impostor, {"30"});
    ASSERT_GT(older, 0);
    ASSERT_GT(sameName, 0);
    // Start times are counted in ticks of 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t newest = spawn(copy, {"--end-older-copies"});
    ASSERT_GT(newest, 0);

    EXPECT_EQ(waitFor(newest, std::chrono::seconds(5)), 0);
    EXPECT_EQ(waitFor(older, std::chrono::seconds(2)), -SIGKILL);
    EXPECT_FALSE(waitFor(sameName, std::chrono::milliseconds(100)));
    ::kill(sameName, SIGKILL);
    ::kill(older, SIGKILL);
    waitFor(sameName, std::chrono::seconds(2));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlo::linux_backend
