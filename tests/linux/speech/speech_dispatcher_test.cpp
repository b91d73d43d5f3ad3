// Speech through the real speech-dispatcher (autospawned by libspeechd) into the headless
// session's null sink, and the hand-over to Orca's D-Bus service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <libspeechd.h>

#include "core/feedback/speech.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/speech/orca_presence.hpp"
#include "linux/speech/orca_say.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/speech/speech_dispatcher_client.hpp"
#include "linux/speech/speech_dispatcher_synthesizer.hpp"
#include "linux/support/monitor_recorder.hpp"
#include "linux/support/orca_service_stand_in.hpp"
#include "linux/support/speech_dispatcher_daemon.hpp"

// libspeechd 0.11 leaks its autospawn report each time a connection attempt fails
// (spd_open2 returns without freeing it), which the unreachable-daemon test provokes on purpose.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__vasprintf_internal\n";
}

namespace orlo::linux_backend {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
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
    speech.speak("Orlo speaks through speech dispatcher", Announcement::interruptible);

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
    const auto result = say.speak("Nothing found", Announcement::interruptible);

    EXPECT_EQ(result.text, "Nothing found") << result.error;
    EXPECT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline)) << "peak " << recorder.peak();
}

TEST(SpeechDispatcher, UnreachableDaemonIsLoggedOnceAndNothingFails) {
    fakes::RecordingLogger logger;
    // libspeechd only autospawns for its default address, so this one stays unreachable.
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/orlo/speechd.sock", 1);
    {
        SpeechDispatcherClient client(logger);
        client.say("first", Announcement::interruptible);
        client.say("second", Announcement::interruptible);
        const auto error = client.sayAndWait("third", Announcement::mustHear, milliseconds(5000));
        EXPECT_TRUE(error.has_value());
        client.sayAndWait("", Announcement::interruptible, milliseconds(5000));
    }
    unsetenv("SPEECHD_ADDRESS");
    const auto messages = logger.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Speech synthesizer unavailable: "));
}

// Orca 49's PresentMessage (s) -> (b) on org.gnome.Orca.Service, and the same call under the
// name its later versions publish.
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
    for (const auto& service : kOrcaServices) {
        for (const auto& c : cases) {
            testing::OrcaServiceStandIn orca(c.answer, service);
            ASSERT_TRUE(orca.owned());

            const auto result = say.speak("Line 1", Announcement::interruptible);

            EXPECT_EQ(result.text, c.text) << service.busName;
            EXPECT_EQ(result.error, c.error) << service.busName;
            EXPECT_THAT(orca.presented(), ElementsAre("Line 1")) << service.busName;
        }
    }
    EXPECT_TRUE(logger.messages().empty());
}

// Orca interrupts whatever it says for each message it presents, so a notice handed to it
// would be cut by Orca's next message: a must-hear notice goes to Orlo's own notice
// connection instead, where Orca's messages queue behind it.
TEST(OrcaSay, MustHearNoticesBypassOrcasServiceAndAreHeard) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    SessionBus bus;
    fakes::RecordingLogger logger;
    SpeechDispatcherClient client(logger);
    OrcaSay say(bus, client, kSoundDeadline);
    testing::OrcaServiceStandIn orca;
    ASSERT_TRUE(orca.owned());

    testing::MonitorRecorder recorder;
    const auto result = say.speak("HTTP Error: Status code 401", Announcement::mustHear);

    EXPECT_EQ(result.text, "HTTP Error: Status code 401") << result.error;
    EXPECT_TRUE(orca.presented().empty());
    EXPECT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline)) << "peak " << recorder.peak();
}

// A daemon slower than the hand-over's time-out (here a millisecond) still takes the
// text and speaks it; that is no failure, and nothing says it was one.
TEST(OrcaSay, TextTheDaemonTakesLateIsSpokenAndNotReportedAsAnError) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    SessionBus bus;
    fakes::RecordingLogger logger;
    SpeechDispatcherClient client(logger);
    // Connected first: a hand-over still busy connecting when the next text comes counts as a
    // daemon that hangs, which is another case. A notice, since it never asks Orca's service,
    // whose "no such name" would not come back within the millisecond either.
    ASSERT_EQ(client.sayAndWait("Ready", Announcement::mustHear, kSoundDeadline), std::nullopt);
    OrcaSay say(bus, client, milliseconds(1));

    testing::MonitorRecorder recorder;
    const auto result = say.speak("Taken late but spoken", Announcement::mustHear);

    EXPECT_EQ(result.text, "Taken late but spoken") << result.error;
    EXPECT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline)) << "peak " << recorder.peak();
    EXPECT_TRUE(logger.messages().empty());
}

// Silence after a stop: what the sink plays from a fresh recording, once the daemon had time
// to act on it (a second: under load the sink's buffer still plays for a while). The long
// text lasts about eight seconds, so a text that was not cut is still heard.
bool silentAfter(std::chrono::milliseconds grace) {
    std::this_thread::sleep_for(grace);
    testing::MonitorRecorder recorder;
    return !recorder.waitForSound(kAudible, milliseconds(1500));
}

constexpr const char* kLongText =
    "This sentence is long enough to be still spoken when the next one arrives, because it "
    "goes on and on about nothing in particular for several seconds.";

// Stopping the interruptible texts cuts Orlo's text being spoken but not a notice; stopping
// everything (the user's stop key) cuts the notice too.
TEST(SpeechDispatcher, StopsCutOrlosInterruptibleTextButNotANotice) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    testing::SpeechDispatcherDaemon daemon(std::filesystem::temp_directory_path() /
                                           ("orlo-speechd-stop-" + std::to_string(getpid())));
    ASSERT_TRUE(daemon.running());
    // The sink is the session's: an earlier test's speech may still be playing into it.
    for (int i = 0; i < 10 && !silentAfter(milliseconds(0)); ++i) {
    }
    setenv("SPEECHD_ADDRESS", daemon.address().c_str(), 1);
    fakes::RecordingLogger logger;
    SpeechDispatcherClient client(logger);
    {
        testing::MonitorRecorder recorder;
        client.say(kLongText, Announcement::interruptible);
        ASSERT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline));
    }
    client.stop(Announcement::interruptible);
    EXPECT_TRUE(silentAfter(milliseconds(1000))) << "the interruptible text goes on";

    {
        testing::MonitorRecorder recorder;
        client.say(kLongText, Announcement::mustHear);
        ASSERT_TRUE(recorder.waitForSound(kAudible, kSoundDeadline));
    }
    client.stop(Announcement::interruptible);
    EXPECT_FALSE(silentAfter(milliseconds(1000))) << "the notice was cut";

    client.stopAll();
    EXPECT_TRUE(silentAfter(milliseconds(1000))) << "the notice goes on after the stop key";
    EXPECT_TRUE(logger.messages().empty());
    unsetenv("SPEECHD_ADDRESS");
    if (HasFailure()) std::cerr << daemon.log();
}

// What the daemon handed to its voice module so far.
bool synthesized(const testing::SpeechDispatcherDaemon& daemon, const std::string& text) {
    return daemon.log().find("Command sent to output module: |<speak>" + text) != std::string::npos;
}

bool synthesizedWithin(const testing::SpeechDispatcherDaemon& daemon, const std::string& text,
                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!synthesized(daemon, text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

// A text that answers the user's key goes before what the screen reader is saying (its echo
// of that key, usually); words a watched window shows on their own wait behind it.
TEST(SpeechDispatcher, KeyAnswersGoBeforeTheScreenReadersSpeechAndBackgroundWordsWait) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    testing::SpeechDispatcherDaemon daemon(std::filesystem::temp_directory_path() /
                                           ("orlo-speechd-order-" + std::to_string(getpid())));
    ASSERT_TRUE(daemon.running());
    setenv("SPEECHD_ADDRESS", daemon.address().c_str(), 1);
    fakes::RecordingLogger logger;
    SPDConnection* screenReader =
        spd_open2("orca", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, nullptr);
    ASSERT_NE(screenReader, nullptr);
    {
        SpeechDispatcherClient client(logger);
        const struct {
            Announcement kind;
            const char* text;
            bool goesFirst;
        } cases[] = {
            {Announcement::interruptible, "Line two", true},
            {Announcement::mustHear, "HTTP Error", true},
            {Announcement::answerBegins, "A harbour.", true},
            {Announcement::background, "new words", false},
        };
        int round = 0;
        for (const auto& c : cases) {
            const std::string reading = "Reading " + std::to_string(++round) + ".";
            ASSERT_GE(spd_say(screenReader, SPD_MESSAGE, (reading + " " + kLongText).c_str()), 0);
            ASSERT_TRUE(synthesizedWithin(daemon, reading, kSoundDeadline));
            client.say(c.text, c.kind);
            EXPECT_EQ(synthesizedWithin(daemon, c.text, milliseconds(2500)), c.goesFirst) << c.text;
            // The screen reader's next key: its text ends, whatever waited is spoken.
            spd_cancel(screenReader);
            EXPECT_TRUE(synthesizedWithin(daemon, c.text, milliseconds(5000))) << c.text;
            client.stopAll();
            std::this_thread::sleep_for(milliseconds(300));
        }
    }
    spd_close(screenReader);
    unsetenv("SPEECHD_ADDRESS");
    EXPECT_TRUE(logger.messages().empty());
    if (HasFailure()) std::cerr << daemon.log().substr(0, 20000);
}

// speech-dispatcher going away and coming back: the first failed text is logged, the rest
// of the outage is not, and the next text after the daemon's return reconnects.
TEST(SpeechDispatcher, ADaemonThatWentAwayIsReconnectedOnTheNextText) {
    testing::SpeechDispatcherDaemon daemon(std::filesystem::temp_directory_path() /
                                           ("orlo-speechd-" + std::to_string(getpid())));
    ASSERT_TRUE(daemon.running());
    setenv("SPEECHD_ADDRESS", daemon.address().c_str(), 1);
    fakes::RecordingLogger logger;
    {
        SpeechDispatcherClient client(logger);
        EXPECT_EQ(client.sayAndWait("one", Announcement::interruptible, kSoundDeadline),
                  std::nullopt);

        daemon.kill();
        for (const char* text : {"two", "three", "four"}) {
            client.say(text, Announcement::interruptible);
            std::this_thread::sleep_for(milliseconds(100));
        }
        // libspeechd may take seconds to notice the dead socket; whether this one fails at once
        // or after the wait, it must not add a second log line.
        client.sayAndWait("five", Announcement::mustHear, milliseconds(500));

        daemon.start();
        ASSERT_TRUE(daemon.running());
        std::this_thread::sleep_for(milliseconds(1100));
        EXPECT_EQ(client.sayAndWait("six", Announcement::interruptible, kSoundDeadline),
                  std::nullopt);
        EXPECT_THAT(daemon.log(), HasSubstr("six"));
    }
    unsetenv("SPEECHD_ADDRESS");
    const auto messages = logger.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Speech synthesizer unavailable: "));
}

// Orca's voice reaches speech-dispatcher as Orca sets it: module, language, rate, pitch, volume.
TEST(SpeechDispatcher, TheVoiceSourcesVoiceIsSetOnOrlosConnection) {
    testing::SpeechDispatcherDaemon daemon(std::filesystem::temp_directory_path() /
                                           ("orlo-speechd-voice-" + std::to_string(getpid())));
    ASSERT_TRUE(daemon.running());
    setenv("SPEECHD_ADDRESS", daemon.address().c_str(), 1);
    fakes::RecordingLogger logger;
    {
        SpeechVoice voice;
        voice.rate = 2;
        voice.pitch = 10;
        voice.volume = 90;
        voice.outputModule = "espeak-ng";
        voice.language = "en-us";
        SpeechDispatcherClient client(logger, [voice] { return voice; });
        EXPECT_EQ(client.sayAndWait("In Orca's voice", Announcement::interruptible, kSoundDeadline),
                  std::nullopt);
    }
    unsetenv("SPEECHD_ADDRESS");
    const std::string log = daemon.log();
    for (const char* command : {"SET SELF RATE 2", "SET SELF PITCH 10", "SET SELF VOLUME 90",
                                "SET SELF OUTPUT_MODULE espeak-ng", "SET SELF LANGUAGE en-us"})
        EXPECT_THAT(log, HasSubstr(command));
    EXPECT_TRUE(logger.messages().empty());
}

}  // namespace
}  // namespace orlo::linux_backend
