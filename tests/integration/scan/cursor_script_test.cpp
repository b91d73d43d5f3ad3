#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "linux/process/resident_script.hpp"
#include "linux/process/spawn_script_runner.hpp"
#include "scan_test_support.hpp"

namespace orlo {
namespace {

using testing::eventually;
using testing::TestWindowProcess;

// The shipped VOCursor script asks the accessibility bus where the focus is: in our test
// window it is the icon-only button.
TEST(CursorScript, PrintsTheFocusedObjectsEdgesInScreenPixels) {
    linux_backend::X11Connection x;
    ASSERT_TRUE(x.connected()) << x.problem();
    TestWindowProcess window(x, "Orlo Cursor Test");
    ASSERT_TRUE(window.active()) << window.problem();

    linux_backend::SpawnScriptRunner scripts(std::filesystem::path(ORLO_SOURCE_DIR) / "resources");
    const Rect button = window.part("button");
    const std::string expected = std::to_string(static_cast<int>(button.x)) + "," +
                                 std::to_string(static_cast<int>(button.y)) + "," +
                                 std::to_string(static_cast<int>(button.maxX())) + "," +
                                 std::to_string(static_cast<int>(button.maxY()));
    ScriptRun run;
    // The application registers on the bus a moment after it shows its window.
    EXPECT_TRUE(eventually(
        [&] {
            run = scripts.run("VOCursor");
            return run.output == expected;
        },
        std::chrono::seconds(20)))
        << run.output.value_or("") << run.error.value_or("") << " expected " << expected;
}

// A program of the system as a child process, ended when the object goes.
class ChildProgram {
  public:
    explicit ChildProgram(std::vector<std::string> arguments, std::vector<std::string> extraEnv) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnv);
        for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

  private:
    pid_t pid_ = 0;
};

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
};

std::optional<Edges> edgesOf(const ScriptRun& run) {
    Edges e;
    if (!run.output ||
        std::sscanf(run.output->c_str(), "%d,%d,%d,%d", &e.left, &e.top, &e.right, &e.bottom) != 4)
        return std::nullopt;
    return e;
}

// In a GTK tree the screen reader reads the focused row, not the tree; the resident watcher
// knows that row even while another client holds the keyboard, which deactivates the window
// (as a key grab of the core protocol does at the moment the key is pressed).
TEST(CursorScript, AnswersTheFocusedRowOfAGtkTreeAlsoWhileTheKeyboardIsGrabbed) {
    if (commandOutput("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
    const std::string title = "Orlo Cursor Tree";
    ChildProgram tree({"zenity", "--list", "--title=" + title, "--width=400", "--height=420",
                       "--column=Fruit", "Apples", "Bananas", "Cherries", "Dates"},
                      {"GDK_DEBUG=no-portals"});
    std::string window;
    ASSERT_TRUE(eventually(
        [&] {
            window = commandOutput("xdotool search --onlyvisible --name '" + title + "'");
            return !window.empty();
        },
        std::chrono::seconds(20)));
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window).c_str()), 0);

    const auto resources = std::filesystem::path(ORLO_SOURCE_DIR) / "resources";
    linux_backend::ResidentScript watcher(resources / "VOCursor", "--watch");
    ASSERT_TRUE(watcher.running());
    linux_backend::SpawnScriptRunner scripts(resources);

    // Each Down moves the focus one row on: the answer is a row's height, one row lower.
    std::optional<Edges> first, second;
    ScriptRun run;
    ASSERT_TRUE(eventually(
        [&] {
            // The bus tells a new listener of events only a while after it registered.
            std::system("xdotool key Home");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            run = scripts.run("VOCursor");
            first = edgesOf(run);
            return first && first->bottom - first->top < 60;
        },
        std::chrono::seconds(20)))
        << run.output.value_or("") << run.error.value_or("");
    std::system("xdotool key Down");
    ASSERT_TRUE(eventually([&] {
        second = edgesOf(scripts.run("VOCursor"));
        return second && second->top > first->top;
    }));
    EXPECT_NEAR(second->top, first->bottom, 3);
    EXPECT_NEAR(second->bottom - second->top, first->bottom - first->top, 2);
    EXPECT_EQ(second->left, first->left);

    // Another client takes the keyboard: the window loses its focus, the row stays.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_grab_keyboard_reply(other,
                                      xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                      nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto grabbed = edgesOf(scripts.run("VOCursor"));
    xcb_disconnect(other);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->top, second->top);
    EXPECT_EQ(grabbed->bottom, second->bottom);
}

TEST(CursorScript, WithoutAnAccessibilityBusItAnswersNothing) {
    // The variables as they were, put back when the test ends.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        explicit Saved(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        ~Saved() { value ? setenv(name, value->c_str(), 1) : unsetenv(name); }
    } session("DBUS_SESSION_BUS_ADDRESS"), accessibility("AT_SPI_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlo-no-bus", 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    linux_backend::SpawnScriptRunner scripts(std::filesystem::path(ORLO_SOURCE_DIR) / "resources");
    const ScriptRun run = scripts.run("VOCursor");
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.output);
    EXPECT_EQ(run.error, "exit status 1");
}

}  // namespace
}  // namespace orlo
