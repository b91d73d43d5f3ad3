/*
 * Checks, with real processes, that the newest copy on a display takes over from the older one and
 * that a file can be handed to a running copy over D-Bus. The fixture copies this test program
 * into a folder of its own and spawns it with --session-copy; the tests then watch from outside,
 * through the owner of the bus name, the exit status, and the log and record files. The copies run
 * at their own pace, so conditions are polled, and a copy must own its name before a rival is
 * started. Copies not yet reaped stay in started_, which TearDown kills.
 */
#include "linux/desktop/session_instance.hpp"

#include "fakes/recording_logger.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A file that is missing reads as empty, so a poll can start before the copy has written anything.
std::string contentOf(const fs::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The condition is tried once more after the last sleep, and at least once whatever the limit. The
// limit does not cut short a slow condition, such as ownerOf waiting for the bus.
bool eventually(const std::function<bool()>& condition, milliseconds limit = seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// The process of the client that owns the name on the session bus, if any.
std::optional<pid_t> ownerOf(const std::string& name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    // The bus daemon answers this, not the owner, so it works for a stopped process too. With no
    // owner the call fails and the reply is null.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// Stand-ins for copies of Orlo (this test program with --session-copy) on made-up displays of
// this test's own, so that tests running side by side never meet; each keeps its log and the
// files handed to it in a folder of the test.
class SessionInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
        folder_ = fs::temp_directory_path() / ("orlo-session-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "orlo");
        program_ = folder_ / "orlo" / "orlo";
        // The copies run from a file of their own, which lets a test set up the same bytes under
        // another path as a different program. copy_file fails on an existing target, so each test
        // needs the folder removed by the TearDown before it.
        fs::copy_file("/proc/self/exe", program_);
        fs::permissions(program_, fs::perms::owner_all);
        if (const char* display = std::getenv("DISPLAY")) savedDisplay_ = display;
    }

    void TearDown() override {
        // SIGKILL ends stopped processes as well. waitFor takes reaped children off the list, so
        // no signal goes to a pid the system may have given to someone else.
        for (const pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            ::waitpid(pid, nullptr, 0);
        }
        stopXServer();
        if (savedDisplay_)
            ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // With pid 4321, display(1) is ":14321" and display(2) is ":24321".
    std::string display(int which) const {
        return ":" + std::to_string(which) + std::to_string(::getpid());
    }
    std::string busName(int which) const { return SessionInstance::busNameFor(display(which)); }
    fs::path logOf(pid_t pid) const { return folder_ / ("copy-" + std::to_string(pid) + ".log"); }
    fs::path recordOf(pid_t pid) const {
        return folder_ / ("files-" + std::to_string(pid) + ".txt");
    }

    // Starts a copy on the display and waits until it owns the display's name.
    pid_t startOwner(const std::string& display, const fs::path& program,
                     const std::vector<std::string>& options = {}) {
        const pid_t pid = start(display, program, options);
        // A rival started before this would make it chance which copy is the older. EXPECT rather
        // than ASSERT, because ASSERT needs a void function and this one returns the pid.
        EXPECT_TRUE(eventually([&] {
            return ownerOf(SessionInstance::busNameFor(display)) == pid;
        })) << contentOf(logOf(pid));
        return pid;
    }

    pid_t start(const std::string& display, const fs::path& program,
                const std::vector<std::string>& options = {}) {
        std::vector<std::string> environment{"DISPLAY=" + display};
        // The inherited DISPLAY is left out: with two entries, which one the child reads would be
        // uncertain.
        for (char** entry = environ; *entry; ++entry)
            if (!std::string_view(*entry).starts_with("DISPLAY=")) environment.emplace_back(*entry);
        std::vector<char*> envp;
        // The pointers lead into the strings, so environment must not change until the spawn; the
        // same goes for arguments and argv.
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        // The names of log and record hold the pid, unknown before the start: a temporary
        // record name is handed over and the files are moved to their names afterwards.
        const std::string serial = std::to_string(++starts_);
        const fs::path log = folder_ / ("starting-" + serial + ".log");
        const fs::path record = folder_ / ("handed-" + serial + ".txt");
        std::vector<std::string> arguments{program.string(), "--session-copy", record.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int failed =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0);
        if (failed) return -1;
        // Listed before the links are made: should one of those throw, TearDown still ends the
        // child.
        started_.push_back(pid);
        // Links, not renames: the copy goes on writing under the names it was given, and the
        // record's link may point to nothing until that file exists.
        fs::create_symlink(log, logOf(pid));
        fs::create_symlink(record, recordOf(pid));
        return pid;
    }

    // The copy's end: its exit status, or the signal that ended it as a negative number;
    // nothing when it still runs after the time.
    std::optional<int> waitFor(pid_t pid, milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        // Looks once even with a limit of 0, which running() relies on.
        do {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(started_, pid);
                // A clean exit gives 0, an end by SIGKILL gives -9.
                return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
            }
            std::this_thread::sleep_for(milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    // A stopped child counts as running, as waitpid reports stops only when asked to with
    // WUNTRACED.
    bool running(pid_t pid) { return !waitFor(pid, milliseconds(0)); }

    // A second X server of the test's own on a free display; nothing when none would start.
    std::optional<std::string> startXServer() {
        // Starts between 200 and 699, spread by pid so that parallel runs seldom meet: pid 1234
        // begins at 434 and tries up to 438.
        for (int number = 200 + ::getpid() % 500, tries = 0; tries < 5; ++number, ++tries) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (fs::exists(socket) || fs::exists(lock)) continue;
            const std::string display = ":" + std::to_string(number);
            std::vector<std::string> arguments{"Xvfb", display, "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (failed) return std::nullopt;
            // Kept apart from started_, because it should end by SIGTERM and not by SIGKILL, and
            // set before the wait so that TearDown finds it.
            xServer_ = pid;
            // Taken meanwhile by someone else, it ends at once: the next number, then.
            if (eventually([&] { return fs::exists(socket) || !running(pid); }) && running(pid))
                return display;
            stopXServer();
        }
        return std::nullopt;
    }

    void stopXServer() {
        // With -1 as the pid, kill would signal all the processes this user may signal.
        if (xServer_ <= 0) return;
        ::kill(xServer_, SIGTERM);  // lets it remove its lock and socket
        ::waitpid(xServer_, nullptr, 0);
        xServer_ = -1;
    }

    fs::path folder_;
    fs::path program_;
    std::vector<pid_t> started_;
    int starts_ = 0;
    pid_t xServer_ = -1;
    std::optional<std::string> savedDisplay_;
};

TEST(SessionInstanceName, EachDisplayHasAValidNameOfItsOwn) {
    struct Case {
        std::string display;
        std::string name;
    };
    // A byte that may not stand as it is becomes an underscore and two hex digits, "-" for
    // instance _2d. The underscore itself becomes _5f, or "host_2da" and "host-a" would share a
    // name. Text without the form of a display goes under Other_.
    const std::vector<Case> cases{
        {":0", "org.orlo.Orlo.Display_0"},
        {":0.0", "org.orlo.Orlo.Display_0"},  // screen 0 of display 0
        {"unix:0", "org.orlo.Orlo.Display_0"},
        {":12.1", "org.orlo.Orlo.Display_12"},
        {"localhost:10.0", "org.orlo.Orlo.Display_localhost_10"},
        {"host-a.example:1", "org.orlo.Orlo.Display_host_2da_2eexample_1"},
        {"host_2da.example:1", "org.orlo.Orlo.Display_host_5f2da_2eexample_1"},
        {"", "org.orlo.Orlo.Other_"},
        {":x", "org.orlo.Orlo.Other__3ax"},
        {"0", "org.orlo.Orlo.Other_0"},
        {"; rm -rf ~ \n:0", "org.orlo.Orlo.Display__3b_20rm_20_2drf_20_7e_20_0a_0"},
    };
    std::set<std::string> distinct;
    for (const auto& c : cases) {
        const std::string name = SessionInstance::busNameFor(c.display);
        EXPECT_EQ(name, c.name) << "display \"" << c.display << "\"";
        EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), cases.size() - 2);  // ":0.0" and "unix:0" are ":0"

    // A display name far beyond the bus's length limit still gets a valid name, its own.
    const std::string longName = SessionInstance::busNameFor(std::string(300, 'h') + ":0");
    // Differs from the first in its last character alone, so simply cutting both to length would
    // make them equal.
    const std::string otherLong = SessionInstance::busNameFor(std::string(300, 'h') + ":1");
    EXPECT_TRUE(g_dbus_is_name(longName.c_str())) << longName;
    EXPECT_LE(longName.size(), 255u);
    EXPECT_NE(longName, otherLong);
}

TEST_F(SessionInstanceTest, TheNewestCopyAsksTheOlderInItsSessionToQuitAndLeavesOthersAlone) {
    struct Case {
        const char* what;
        // A function, so that the X server starts only when its case comes up.
        std::function<std::optional<std::string>()> otherDisplay;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"another display name", [&] { return display(2); }, {}},
        {"a client of another X server", [&] { return startXServer(); }, {"--x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto otherDisplay = c.otherDisplay();
        ASSERT_TRUE(otherDisplay);
        const pid_t otherSession = startOwner(*otherDisplay, program_, c.options);
        const pid_t older = startOwner(display(1), program_);
        // Plain start, so that the older copy's exit can be watched first; the ownership is
        // checked after it.
        const pid_t newer = start(display(1), program_);

        // The older copy quits its event loop itself: a clean exit, no signal.
        EXPECT_EQ(waitFor(older, seconds(5)), 0) << contentOf(logOf(older));
        // Once the newer copy owns the name the takeover is over, so the checks below also cover
        // anything it did to the other session.
        EXPECT_TRUE(eventually([&] { return ownerOf(busName(1)) == newer; }))
            << contentOf(logOf(newer));
        EXPECT_TRUE(running(newer));
        EXPECT_TRUE(running(otherSession));
        EXPECT_EQ(ownerOf(SessionInstance::busNameFor(*otherDisplay)), otherSession);
        EXPECT_NE(contentOf(logOf(older)).find("asked this one to quit"), std::string::npos);
        EXPECT_EQ(contentOf(logOf(newer)).find("ended it"), std::string::npos);
        for (const pid_t pid : {otherSession, newer}) {
            ::kill(pid, SIGKILL);
            waitFor(pid, seconds(5));
        }
    }
}

TEST_F(SessionInstanceTest, ACopyThatDoesNotAnswerIsEndedAfterThePatienceAndOnlyIt) {
    // Stopped below, both copies keep their bus connection and so their names, but cannot answer a
    // request. They differ only in the display.
    const pid_t frozen = startOwner(display(1), program_);
    const pid_t frozenElsewhere = startOwner(display(2), program_);
    ::kill(frozen, SIGSTOP);
    ::kill(frozenElsewhere, SIGSTOP);

    // Taken before the start, so the measured time also holds the newer copy's own start-up; the
    // bound below, 1900 ms, stays a little under the 2000 ms named in the log.
    const auto begin = std::chrono::steady_clock::now();
    const pid_t newer = start(display(1), program_);
    EXPECT_EQ(waitFor(frozen, seconds(10)), -SIGKILL);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return ownerOf(busName(1)) == newer; }))
        << contentOf(logOf(newer));
    // It was asked first and given its time.
    EXPECT_GE(ended - begin, milliseconds(1900));
    EXPECT_NE(
        contentOf(logOf(newer))
            .find("(process " + std::to_string(frozen) + ") did not quit within 2000 ms; ended it"),
        std::string::npos)
        << contentOf(logOf(newer));
    EXPECT_TRUE(running(frozenElsewhere));
    EXPECT_EQ(ownerOf(busName(2)), frozenElsewhere);
}

TEST_F(SessionInstanceTest, AStuckOwnerThatIsAnotherProgramIsLeftAlone) {
    // The same bytes in another file are another program.
    fs::create_directories(folder_ / "impostor");
    const fs::path impostorProgram = folder_ / "impostor" / "orlo";
    fs::copy_file(program_, impostorProgram);
    const pid_t impostor = startOwner(display(1), impostorProgram);
    ::kill(impostor, SIGSTOP);

    const pid_t newer = start(display(1), program_);
    EXPECT_TRUE(eventually(
        [&] { return contentOf(logOf(newer)).find("could not own") != std::string::npos; },
        seconds(10)))
        << contentOf(logOf(newer));
    // Read without polling, so it relies on these words being in the log by the time "could not
    // own" is.
    EXPECT_NE(contentOf(logOf(newer)).find("left alone"), std::string::npos);
    EXPECT_TRUE(running(impostor));
    EXPECT_EQ(ownerOf(busName(1)), impostor);
    EXPECT_TRUE(running(newer));  // it runs on, unreachable
}

TEST_F(SessionInstanceTest, AFileGoesToTheCopyOfThisSessionWhenThatCopyTrustsTheCaller) {
    struct Case {
        const char* what;
        bool copyRuns;
        bool trustsThisUser;
        bool handed;
    };
    const Case cases[] = {
        {"a copy of this user runs", true, true, true},
        {"no copy runs", false, true, false},
        {"the copy obeys another user only", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options;
        // A uid other than this process's: the copy then refuses the test's own calls.
        if (!c.trustsThisUser) options.push_back(std::to_string(::getuid() + 1));
        const pid_t copy = c.copyRuns ? startOwner(display(1), program_, options) : -1;
        ::setenv("DISPLAY", display(1).c_str(), 1);
        // This process plays the second start of the program, on the display set just above.
        fakes::RecordingLogger logger;
        EXPECT_EQ(SessionInstance::handFileToRunningCopy("pictures/cat.png", logger), c.handed);
        if (!c.copyRuns) continue;
        if (c.handed) {
            // The path was given relative but arrives absolute, resolved against the caller's
            // directory, which the copy need not share.
            const std::string expected = (fs::current_path() / "pictures/cat.png").string() + "\n";
            EXPECT_TRUE(eventually([&] { return contentOf(recordOf(copy)) == expected; }))
                << contentOf(recordOf(copy));
        } else {
            // Not polled: the refusal has to be in the log by the time the call has returned.
            EXPECT_NE(contentOf(logOf(copy)).find("Refused OpenFile"), std::string::npos)
                << contentOf(logOf(copy));
            EXPECT_EQ(contentOf(recordOf(copy)), "");
        }
        // Handing over a file never replaces the copy.
        EXPECT_TRUE(running(copy));
        ::kill(copy, SIGKILL);
        // The next case may need the display without a copy, so this one must be gone first.
        waitFor(copy, seconds(5));
    }
}

TEST_F(SessionInstanceTest, BadInputOverTheBusIsRefusedAndTheCopyRunsOn) {
    const pid_t copy = startOwner(display(1), program_);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    struct Case {
        const char* what;
        // g_variant_new gives a floating reference which the call takes over, so each value serves
        // one call only.
        GVariant* parameters;
        bool accepted;
    };
    // The first two have the right type and are refused for their content; the next three do not
    // match the one-string signature. The last is absolute, and a line break is allowed in a file
    // name.
    const Case cases[] = {
        {"a relative path", g_variant_new("(s)", "cat.png"), false},
        {"an empty path", g_variant_new("(s)", ""), false},
        {"a number", g_variant_new("(i)", 42), false},
        {"two paths", g_variant_new("(ss)", "/a.png", "/b.png"), false},
        {"no path", nullptr, false},
        {"a path with a line break", g_variant_new("(s)", "/tmp/x\nOrlo Ready!"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, busName(1).c_str(), SessionInstance::kObjectPath, SessionInstance::kInterface,
            "OpenFile", c.parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        EXPECT_EQ(reply != nullptr, c.accepted) << (error ? error->message : "");
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
    }
    g_object_unref(bus);
    // Only the absolute path arrived, as it was sent: it is a file name, not a command.
    EXPECT_TRUE(eventually([&] { return contentOf(recordOf(copy)) == "/tmp/x\nOrlo Ready!\n"; }));
    EXPECT_NE(contentOf(logOf(copy)).find("Refused to open \"cat.png\""), std::string::npos)
        << contentOf(logOf(copy));
    EXPECT_TRUE(running(copy));
    EXPECT_EQ(ownerOf(busName(1)), copy);
}

}  // namespace
}  // namespace orlo::linux_backend
