// Speech through the real speech-dispatcher (autospawned by libspeechd) into the headless
// session's null sink, and the hand-over to Orca's D-Bus service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/feedback/speech.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/speech/orca_presence.hpp"
#include "linux/speech/orca_say.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/speech/speech_dispatcher_client.hpp"
#include "linux/speech/speech_dispatcher_synthesizer.hpp"
#include "linux/support/monitor_recorder.hpp"
#include "linux/support/orca_service_stand_in.hpp"

// libspeechd 0.11 leaks its autospawn report each time a connection attempt fails
// (spd_open2 returns without freeing it), which the unreachable-daemon test provokes on purpose.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__vasprintf_internal\n";
}

namespace orlo::linux_backend {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The first utterance may wait for speech-dispatcher and its voice module to start.
constexpr auto kSoundDeadline = milliseconds(20000);
constexpr int kAudible = 500;  // of 32767, far above the silent sink's zeros

TEST(SpeechDispatcher, SpeechWithoutScreenReaderIsHeardFromTheSynthesizer) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    fakes::RecordingLogger logger;
    SessionBus bus;
    SpeechDispatcherClient client(logger);
    OrcaPresence presence(&bus);
    OrcaSay say(bus, client);
    SpeechDispatcherSynthesizer synthesizer(client);
    Speech speech(presence, say, synthesizer, logger);

    testing::MonitorRecorder recorder;
    ASSERT_TRUE(recorder.started());
    speech.speak("Orlo speaks through speech dispatcher");

    EXPECT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline)) << "peak " << recorder.peak();
    EXPECT_THAT(logger.messages(),
                ElementsAre("Speak with synthesizer: Orlo speaks through speech dispatcher"));
}

TEST(SpeechDispatcher, WithoutOrcasServiceTheHandOverGoesToSpeechDispatcher) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    fakes::RecordingLogger logger;
    SessionBus bus;
    SpeechDispatcherClient client(logger);
    OrcaSay say(bus, client, milliseconds(kSoundDeadline));

    testing::MonitorRecorder recorder;
    const auto result = say.speak("Nothing found");

    EXPECT_EQ(result.text, "Nothing found") << result.error;
    EXPECT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline)) << "peak " << recorder.peak();
}

TEST(SpeechDispatcher, UnreachableDaemonIsLoggedOnceAndNothingFails) {
    fakes::RecordingLogger logger;
    // libspeechd only autospawns for its default address, so this one stays unreachable.
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/orlo/speechd.sock", 1);
    {
        SpeechDispatcherClient client(logger);
        client.say("first", SpeechDispatcherClient::Priority::text);
        client.say("second", SpeechDispatcherClient::Priority::text);
        const auto error = client.sayAndWait("third", SpeechDispatcherClient::Priority::message,
                                             milliseconds(5000));
        EXPECT_TRUE(error.has_value());
        client.sayAndWait("", SpeechDispatcherClient::Priority::text, milliseconds(5000));
    }
    unsetenv("SPEECHD_ADDRESS");
    const auto messages = logger.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Speech synthesizer unavailable: "));
}

TEST(OrcaSay, PresentsThroughOrcasServiceWhenOneRuns) {
    SessionBus bus;
    if (!bus.connection()) GTEST_SKIP() << "no D-Bus session (run inside headless-session.sh)";
    fakes::RecordingLogger logger;
    SpeechDispatcherClient client(logger);
    OrcaSay say(bus, client);
    const struct {
        bool answer;
        std::optional<std::string> text;
        std::string error;
    } cases[] = {
        {true, "Line 1", ""},
        {false, std::nullopt, "Orca did not present the message"},
    };
    for (const auto& c : cases) {
        testing::OrcaServiceStandIn orca(c.answer);
        ASSERT_TRUE(orca.owned());

        const auto result = say.speak("Line 1");

        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.error, c.error);
        EXPECT_THAT(orca.presented(), ElementsAre("Line 1"));
    }
    EXPECT_TRUE(logger.messages().empty());
}

}  // namespace
}  // namespace orlo::linux_backend
