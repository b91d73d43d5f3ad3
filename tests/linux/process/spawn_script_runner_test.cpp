/*
 * Runs small shell scripts, written afresh by each test, through the one-shot runner and the
 * resident script holder. The one-shot tests compare the output or the error text of a finished,
 * failed, killed or hanging script. The resident test follows a process by the pid it writes to a
 * file, and checks that it is gone once its owner is.
 */
#include "linux/process/spawn_script_runner.hpp"

#include <signal.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "linux/process/resident_script.hpp"

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;

// A resources folder of throw-away shell scripts.
struct SpawnScriptRunnerTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() /
                      ("orlo-scripts-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Must stay declared after folder: members are initialised in that order, and the runner takes
    // the path.
    SpawnScriptRunner runner{folder, std::chrono::milliseconds(500)};

    SpawnScriptRunnerTest() { fs::create_directories(folder); }
    ~SpawnScriptRunnerTest() override { fs::remove_all(folder); }

    void script(const std::string& name, const std::string& body, bool executable = true) {
        std::ofstream(folder / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(folder / name, executable ? fs::perms::owner_all
                                                  : fs::perms::owner_read | fs::perms::owner_write);
    }
};

TEST_F(SpawnScriptRunnerTest, AnswersWithStandardOutputWithoutTheLineFeed) {
    script("VOCursor", "echo 100,200,400,260");
    EXPECT_EQ(runner.locate("VOCursor"), "file://" + (folder / "VOCursor").string());
    const ScriptRun run = runner.run("VOCursor");
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.output, "100,200,400,260");
    EXPECT_FALSE(run.error);
}

TEST_F(SpawnScriptRunnerTest, RunsWithoutArgumentsOrShell) {
    // The script prints its argument count and its own name, so "0|" followed by the full path
    // shows that it got no arguments and was started by that path.
    script("Count", "printf '%s|%s' \"$#\" \"$0\"");
    EXPECT_EQ(runner.run("Count").output, "0|" + (folder / "Count").string());
}

TEST_F(SpawnScriptRunnerTest, FailuresTellWhatHappened) {
    // Output written before a failure is dropped: "partial" does not appear in the result, while
    // the line on standard error joins the exit status.
    script("Fails", "echo partial; echo 'no focus' >&2; exit 3");
    script("Killed", "kill -TERM $$");
    const ScriptRun failed = runner.run("Fails");
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.output);
    EXPECT_EQ(failed.error, "exit status 3: no focus");
    EXPECT_EQ(runner.run("Killed").error, "killed by signal 15");
}

TEST_F(SpawnScriptRunnerTest, AHangingScriptIsEndedAtTheTimeOut) {
    // The background sleep inherits the script's output, so a runner that ended the shell alone
    // and then read to the end would wait the full 30 seconds.
    script("Hangs", "sleep 30 & sleep 30");
    const auto start = std::chrono::steady_clock::now();
    const ScriptRun run = runner.run("Hangs");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.error, "timed out after 500 ms");
    EXPECT_LT(took, std::chrono::seconds(5));  // a bound against hanging, not a speed target
}

TEST_F(SpawnScriptRunnerTest, MissingOrUnrunnableResourcesGiveNothing) {
    script("NotExecutable", "echo 1,2,3,4", false);
    fs::create_directories(folder / "Folder");
    // Locating asks less than running: a file without execute permission is found but does not
    // start.
    EXPECT_TRUE(runner.locate("NotExecutable"));
    EXPECT_FALSE(runner.run("NotExecutable").started);
    for (const char* name : {"Missing", "Folder", "../etc/passwd", "..", ""}) {
        EXPECT_FALSE(runner.locate(name)) << name;
        EXPECT_FALSE(runner.run(name).started) << name;
    }
}

// The resident script gets its argument, runs until its owner goes, and a script that ignores
// SIGTERM is killed all the same.
TEST_F(SpawnScriptRunnerTest, AResidentScriptRunsWithItsArgumentUntilItsOwnerGoes) {
    const fs::path pidFile = folder / "pid";
    // The pid and argument are written before the loop starts. Ignoring TERM means a polite
    // request alone cannot end this script.
    script("Watch",
           "echo \"$$ $1\" > " + pidFile.string() + "; trap '' TERM; while :; do sleep 0.05; done");
    pid_t pid = 0;
    {
        ResidentScript resident(folder / "Watch", "--watch");
        EXPECT_TRUE(resident.running());
        std::string argument;
        // Polls for up to 100 rounds of 20 ms, about two seconds, as the script writes its file at
        // a time of its own.
        for (int i = 0; i < 100 && argument.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream(pidFile) >> pid >> argument;
        }
        EXPECT_EQ(argument, "--watch");
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing and just tells whether the process exists.
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    // A process that was killed but not yet reaped would still be found, so the owner must also
    // have waited for it.
    EXPECT_NE(::kill(pid, 0), 0) << "the resident script outlived its owner";
    ResidentScript missing(folder / "Missing", "--watch");
    EXPECT_FALSE(missing.running());
}

}  // namespace
}  // namespace orlo::linux_backend
