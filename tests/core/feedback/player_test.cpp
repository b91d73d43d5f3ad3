/*
 * Tests Player against a fake output whose samples the test pulls itself, so loudness can be
 * measured without a sound device. Some tests compare the recorded sequence of output calls,
 * others the peak of the pulled samples or the logged messages. playTone() holds its caller for at
 * least a tenth of a second, so tests that measure a tone play it on a second thread and pull on
 * their own. The reconnection test supplies its own clock, which lets it step over the one-second
 * retry pause without waiting.
 */
#include "core/feedback/player.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "fakes/fake_audio_output.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

using std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Largest magnitude of either sign, over both channels: -0.3 and 0.2 give 0.3. An empty block
// gives 0.
float peak(const std::vector<float>& samples) {
    float highest = 0;
    for (float s : samples) highest = std::max(highest, std::fabs(s));
    return highest;
}

TEST(Player, PlayToneReturnsNoSoonerThanATenthOfASecond) {
    // The caller is paced the same way whether or not anything can be heard, so a missing device
    // must not shorten the call.
    for (const bool deviceWorks : {true, false}) {
        fakes::FakeAudioOutput output;
        if (!deviceWorks) output.startFailure = "no output device";
        fakes::RecordingLogger logger;
        Player player(output, logger);

        const auto before = steady_clock::now();
        player.playTone(600, 0);
        EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(100)) << deviceWorks;
    }
}

TEST(Player, WithoutAWorkingDeviceItLogsOnceAndStaysSilent) {
    fakes::FakeAudioOutput output;
    output.startFailure = "no output device";
    fakes::RecordingLogger logger;
    Player player(output, logger);

    player.playTone(600, 0);
    player.playTone(100, 1);

    EXPECT_THAT(logger.messages(), ElementsAre("Tone output unavailable: no output device"));
    // The second tone falls within the retry pause, so the output is not asked again and nothing
    // more is logged.
    EXPECT_THAT(output.calls(), ElementsAre("start"));
    EXPECT_EQ(peak(output.pull(4800)), 0.0f);
}

TEST(Player, OutputStartsOnFirstUseNotAtConstruction) {
    fakes::FakeAudioOutput output;
    fakes::RecordingLogger logger;
    Player player(output, logger);
    EXPECT_FALSE(output.running());

    player.playTone(600, 0);
    EXPECT_TRUE(output.running());
    EXPECT_THAT(output.calls(), ElementsAre("start"));
}

TEST(Player, ToneReachesTheAudioThreadAndEndsInSilence) {
    fakes::FakeAudioOutput output;
    fakes::RecordingLogger logger;
    Player player(output, logger);
    // Started before the thread exists, so the first pulls already find a running output.
    player.start();

    // The test is the device: it pulls 10 ms blocks while another thread plays the tone.
    std::atomic<bool> done = false;
    std::thread caller([&] {
        player.playTone(1100, -1);
        done = true;
    });
    float loudest = 0, rightLoudest = 0;
    while (!done) {
        const auto block = output.pull(480);
        loudest = std::max(loudest, peak(block));
        // Samples are interleaved left, right, so the odd indexes are the right channel.
        for (std::size_t i = 1; i < block.size(); i += 2)
            rightLoudest = std::max(rightLoudest, std::fabs(block[i]));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    caller.join();
    // 4800 frames are 100 ms at 10 ms per 480, twice the release time. Only what follows is
    // measured as silence.
    output.pull(480 * 10);  // the 0.05 s release, and the filter's ring-out
    const float after = peak(output.pull(4800));

    EXPECT_GT(loudest, 0.01f);
    EXPECT_LT(rightLoudest, loudest);  // it glides from the centre to the left
    // Relative to the tone's own peak: a loudest sample of 0.01 allows no more than 0.000001 here.
    EXPECT_LT(after, 1e-4f * loudest);
}

TEST(Player, DeviceChangeStopsSetsAndStartsInThatOrder) {
    fakes::FakeAudioOutput output;
    output.devices = {{"Built-in Audio", true}, {"USB Headset", false}};
    fakes::RecordingLogger logger;
    Player player(output, logger);

    // Listing the devices starts the output first, which is why "start" precedes "outputDevices"
    // in the expected calls.
    const auto devices = player.outputDevices();
    player.stop();
    player.setOutputDevice("USB Headset");
    player.start();

    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].name, "USB Headset");
    EXPECT_THAT(output.calls(),
                ElementsAre("start", "outputDevices", "stop", "setDevice USB Headset", "start"));
    EXPECT_TRUE(output.running());
}

TEST(Player, FailedRestartIsLoggedAndTonesGoOnSilently) {
    fakes::FakeAudioOutput output;
    fakes::RecordingLogger logger;
    Player player(output, logger);
    player.start();
    player.stop();
    output.startFailure = "device busy";
    player.start();
    player.playTone(600, 0);

    EXPECT_THAT(logger.messages(), ElementsAre(StartsWith("Tone output unavailable: device busy")));
    EXPECT_FALSE(output.running());
}

}  // namespace
}  // namespace orlo

namespace orlo {
namespace {

// The sound server goes away under a running stream and comes back: the broken stream is
// stopped and logged once, the output is asked for again at most once a second, and tones
// sound again once it opens. A later outage is logged again.
TEST(Player, ABrokenStreamIsStoppedAndReopenedAtMostOnceASecond) {
    fakes::FakeAudioOutput output;
    fakes::RecordingLogger logger;
    auto now = steady_clock::now();
    // The clock captures `now` by reference, so advancing the variable moves the player's time.
    Player player(output, logger, [&now] { return now; });
    const auto tone = [&](std::chrono::milliseconds later) {
        now += later;
        player.playTone(600, 0);
    };
    using std::chrono::milliseconds;

    tone(milliseconds(0));
    output.breakStream("Connection terminated");
    output.startFailure = "Connection refused";  // the server is away
    tone(milliseconds(10));
    EXPECT_FALSE(output.running());
    tone(milliseconds(500));  // too soon to ask again
    tone(milliseconds(600));  // 1.1 s after the break: asked, still away
    // At 1.41 s, only 0.3 s after the failed attempt at 1.11 s: a failed attempt begins a new
    // pause. It also adds no log line, since the outage is the same.
    tone(milliseconds(300));
    EXPECT_THAT(output.calls(), ElementsAre("start", "stop", "start"));
    EXPECT_THAT(logger.messages(), ElementsAre("Tone output unavailable: Connection terminated"));

    output.startFailure.reset();  // the server is back
    // Reaches 2.21 s, 1.1 s after the last attempt, so the next tone may reopen the output. `now`
    // is then left alone until the thread is joined, because the player reads it there.
    now += milliseconds(800);
    std::atomic<bool> done = false;
    std::thread caller([&] {
        player.playTone(600, 0);
        done = true;
    });
    float loudest = 0;
    while (!done) {
        loudest = std::max(loudest, peak(output.pull(480)));
        std::this_thread::sleep_for(milliseconds(2));
    }
    caller.join();
    EXPECT_TRUE(output.running());
    EXPECT_GT(loudest, 0.01f) << "the tone sounds again";

    output.breakStream("Connection terminated");
    tone(milliseconds(10));
    // The new break is stopped at once, but no start follows: only 10 ms have passed since the
    // last one.
    EXPECT_THAT(output.calls(), ElementsAre("start", "stop", "start", "start", "stop"));
    EXPECT_EQ(logger.messages().size(), 2u);
}

}  // namespace
}  // namespace orlo
