/*
 * Checks how a running screen reader is detected: by a process table whose root folder is passed
 * in, or by the owner of a bus name. Passing a null bus leaves the process table as the source.
 * Apart from the test of that lifetime, a remembered absence lasts zero milliseconds, so that a
 * check made before the process starts cannot hide it afterwards. The display test writes its own
 * process table, because it needs control over the starting environment.
 */
#include "linux/speech/orca_presence.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "linux/speech/orca_service.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/support/fake_process.hpp"
#include "linux/support/orca_service_stand_in.hpp"

namespace orlo::linux_backend {
namespace {

using std::chrono::milliseconds;

TEST(OrcaPresence, ProcessNamedOrcaCountsWhileItRuns) {
    OrcaPresence presence(nullptr, "/proc", milliseconds(0));
    ASSERT_FALSE(presence.isRunning()) << "an Orca already runs on this machine";

    testing::FakeProcess orca("orca");
    ASSERT_GT(orca.pid(), 0);
    EXPECT_TRUE(presence.isRunning());
    EXPECT_TRUE(presence.isRunning());  // now from the remembered pid

    orca.stop();
    // The pid remembered by the calls above must be checked again, or a process that has ended
    // would still count.
    EXPECT_FALSE(presence.isRunning());
}

TEST(OrcaPresence, OnlyTheWholeNameCounts) {
    for (const char* name : {"orca-helper", "orcas", "xorca", "Orca"}) {
        OrcaPresence presence(nullptr, "/proc", milliseconds(0));
        testing::FakeProcess process(name);
        ASSERT_GT(process.pid(), 0);
        EXPECT_FALSE(presence.isRunning()) << name;
    }
}

TEST(OrcaPresence, AbsenceIsRememberedOnlyForItsLifetime) {
    // The 300 ms must outlast the start of the process below, or the second check would already
    // look again; the 400 ms sleep then goes past them.
    OrcaPresence presence(nullptr, "/proc", milliseconds(300));
    ASSERT_FALSE(presence.isRunning());

    testing::FakeProcess orca("orca");
    EXPECT_FALSE(presence.isRunning());  // the remembered absence still stands
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_TRUE(presence.isRunning());
}

TEST(OrcaPresence, OwnerOfOrcasBusNameCounts) {
    SessionBus bus;
    if (!bus.connection()) GTEST_SKIP() << "no D-Bus session (run inside headless-session.sh)";
    OrcaPresence presence(&bus, "/proc", milliseconds(0));
    ASSERT_FALSE(presence.isRunning());

    // Orca 49's name, and the one its later versions publish.
    for (const auto& service : kOrcaServices) {
        testing::OrcaServiceStandIn orca(true, service);
        ASSERT_TRUE(orca.owned()) << service.busName;
        EXPECT_TRUE(presence.isRunning()) << service.busName;
    }
}

// A process table of its own: one folder per pid with the name and the starting environment.
class FakeProcessTable {
  public:
    FakeProcessTable() {
        // The pid keeps test processes that run at once apart; the folder is cleared first because
        // a pid can be reused and find old entries there.
        root_ = std::filesystem::temp_directory_path() / ("orlo-proc-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~FakeProcessTable() { std::filesystem::remove_all(root_); }
    void add(long pid, const std::string& name, const std::string& environment) {
        const auto folder = root_ / std::to_string(pid);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "comm") << name << '\n';
        std::ofstream(folder / "environ", std::ios::binary) << environment;
    }
    std::string root() const { return root_.string(); }

  private:
    std::filesystem::path root_;
};

// Another session of the same user (a second seat, a remote desktop) has an Orca of its own
// that speaks there; only the Orca on this session's display counts.
TEST(OrcaPresence, OnlyAnOrcaOnThisSessionsDisplayCounts) {
    using namespace std::string_literals;
    // The environments are std::string with the s suffix because their entries end in NUL, where a
    // plain C string would stop. The row with ":1" against ":10" must fail, so a display has to
    // match whole and not by its beginning.
    const struct {
        const char* ownDisplay;
        std::string orcaEnvironment;
        bool counts;
    } cases[] = {
        {":1", "HOME=/home/me\0DISPLAY=:1\0"s, true},
        {":1", "DISPLAY=:1.0\0"s, true},
        {"unix:1.0", "DISPLAY=:1\0"s, true},
        {":1", "HOME=/home/me\0DISPLAY=:0\0"s, false},
        {":1", "DISPLAY=:10\0"s, false},
        {":1", "DISPLAY=remote:1\0"s, false},
        {":1", "HOME=/home/me\0"s, true},  // no display to tell by
        {"", "DISPLAY=:0\0"s, true},       // Orlo has none to compare with
    };
    for (const auto& c : cases) {
        FakeProcessTable table;
        table.add(4242, "orca", c.orcaEnvironment);
        // A decoy on the session's own display: were its name accepted, the rows that expect false
        // would come out true.
        table.add(4243, "orca-helper", "DISPLAY="s + c.ownDisplay + "\0"s);
        OrcaPresence presence(nullptr, table.root(), milliseconds(0), c.ownDisplay);
        EXPECT_EQ(presence.isRunning(), c.counts) << c.ownDisplay << " / " << c.orcaEnvironment;
    }
}

TEST(OrcaPresence, DisplaysAreComparedByWhatNamesThem) {
    const struct {
        const char* display;
        const char* normalised;
    } cases[] = {
        {":0", ":0"},
        {":0.1", ":0"},
        {"unix:0", ":0"},
        {"localhost:10.0", ":10"},
        {"remote:1.0", "remote:1"},
        {":12", ":12"},
    };
    // The screen number and a local host are dropped, so "localhost:10.0" becomes ":10"; another
    // host stays, so "remote:1.0" becomes "remote:1" and cannot match ":1".
    for (const auto& c : cases) EXPECT_EQ(normalisedDisplay(c.display), c.normalised) << c.display;
}

}  // namespace
}  // namespace orlo::linux_backend
