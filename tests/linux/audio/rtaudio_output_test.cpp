// The tone player on the real RtAudio PulseAudio output, inside scripts/headless-session.sh:
// tones must arrive at the null sink, which parecord hears through its monitor.

#include "linux/audio/rtaudio_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core/feedback/player.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/support/monitor_recorder.hpp"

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

}  // namespace
}  // namespace orlo::linux_backend
