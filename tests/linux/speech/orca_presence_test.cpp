#include "linux/speech/orca_presence.hpp"

#include <gtest/gtest.h>

#include <thread>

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

    testing::OrcaServiceStandIn orca;
    ASSERT_TRUE(orca.owned());
    EXPECT_TRUE(presence.isRunning());
}

}  // namespace
}  // namespace orlo::linux_backend
