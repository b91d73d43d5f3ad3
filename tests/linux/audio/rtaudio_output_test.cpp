// The tone player on the real RtAudio PulseAudio output, inside scripts/headless-session.sh:
// tones must arrive at the null sink, which parecord hears through its monitor.

#include "linux/audio/rtaudio_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/feedback/player.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/support/monitor_recorder.hpp"
#include "linux/support/pulse_audio_server.hpp"

namespace orlo::linux_backend {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(RtAudioOutput, ListsTheSinkByItsDescription) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    RtAudioOutput output;
    const auto devices = output.outputDevices();
    ASSERT_FALSE(devices.empty());
    bool nullSink = false, someDefault = false;
    for (const auto& device : devices) {
        nullSink |= device.name == "Null Output";
        someDefault |= device.isDefault;
    }
    EXPECT_TRUE(nullSink);
    EXPECT_TRUE(someDefault);
}

TEST(RtAudioOutput, TonesArriveAtTheSink) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    RtAudioOutput output;
    fakes::RecordingLogger logger;
    Player player(output, logger);
    testing::MonitorRecorder recorder;
    ASSERT_TRUE(recorder.started());

    // The null sink may hold a new stream's first second back; keep playing until heard.
    bool heard = false;
    for (int tone = 0; tone < 40 && !heard; ++tone) {
        player.playTone(tone % 2 ? 1100.0f : 100.0f, tone % 2 ? -1.0f : 1.0f);
        heard = recorder.waitForSound(300, milliseconds(100));
    }
    EXPECT_TRUE(heard) << "peak " << recorder.peak();
    EXPECT_TRUE(logger.messages().empty());
}

TEST(RtAudioOutput, UnknownDeviceFallsBackToTheDefault) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    RtAudioOutput output;
    fakes::RecordingLogger logger;
    Player player(output, logger);
    player.stop();
    player.setOutputDevice("Headphones that were unplugged");
    player.start();
    EXPECT_TRUE(logger.messages().empty());
}

TEST(RtAudioOutput, WithoutSoundServerTonesAreSilentAndLoggedOnce) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string previous = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/orlo/pulse", 1);
    fakes::RecordingLogger logger;
    {
        RtAudioOutput output;
        Player player(output, logger);
        const auto before = std::chrono::steady_clock::now();
        player.playTone(600, 0);
        player.playTone(600, 0);
        EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(200));
    }
    if (saved) {
        setenv("PULSE_SERVER", previous.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    EXPECT_THAT(logger.messages(), ElementsAre(StartsWith("Tone output unavailable: ")));
}

// Seconds of processor time this process has used, all threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Plays tones until the sink's monitor hears one; false after 40 tries.
bool playUntilHeard(Player& player, const std::string& monitor) {
    testing::MonitorRecorder recorder(monitor);
    for (int tone = 0; tone < 40; ++tone) {
        player.playTone(tone % 2 ? 1100.0f : 100.0f, 0);
        if (recorder.waitForSound(300, milliseconds(100))) return true;
    }
    return false;
}

// The sound server going away under a playing stream: the stream's thread does not spin,
// the outage is logged once, and tones come back once the server does.
TEST(RtAudioOutput, TonesComeBackWithTheSoundServerWithoutSpinningMeanwhile) {
    if (!testing::nullSinkAvailable()) GTEST_SKIP() << "run inside headless-session.sh";
    testing::PulseAudioServer server(std::filesystem::temp_directory_path() /
                                     ("orlo-pulse-" + std::to_string(getpid())));
    ASSERT_TRUE(server.running());
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    fakes::RecordingLogger logger;
    {
        RtAudioOutput output;
        Player player(output, logger);
        ASSERT_TRUE(playUntilHeard(player, "own_null.monitor"));

        server.kill();
        player.playTone(600, 0);  // the stream notices on its next write
        std::this_thread::sleep_for(milliseconds(200));
        const double before = cpuSeconds();
        std::this_thread::sleep_for(milliseconds(1000));
        const double used = cpuSeconds() - before;
        EXPECT_LT(used, 0.2) << "seconds of processor time in one second without a server";
        for (int tone = 0; tone < 5; ++tone) player.playTone(600, 0);  // within the retry pause

        server.start();
        ASSERT_TRUE(server.running());
        std::this_thread::sleep_for(milliseconds(1100));
        EXPECT_TRUE(playUntilHeard(player, "own_null.monitor"))
            << "no tone after the server came back";
    }
    if (previous) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    const auto messages = logger.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Tone output unavailable: "));
}

}  // namespace
}  // namespace orlo::linux_backend
