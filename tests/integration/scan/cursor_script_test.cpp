#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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
