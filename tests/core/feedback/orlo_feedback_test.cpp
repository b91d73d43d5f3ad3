/*
 * Checks that an Orlo built without speech or tone backends accepts speech at once and uses the
 * real ones as soon as they are attached.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/orlo.hpp"
#include "fakes/fake_audio_output.hpp"
#include "fakes/fake_screen_reader.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_synthesizer.hpp"

namespace orlo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(OrloFeedback, SpeechGoesThroughTheAttachedBackends) {
    fakes::QueueMainThread mainThread;
    fakes::MemoryPreferences preferences;
    fakes::MemorySecretStore secrets;
    fakes::FakeScreenReader screenReader;
    fakes::RecordingSynthesizer synthesizer;
    fakes::FakeAudioOutput audio;
    Orlo orlo({mainThread, preferences, secrets, std::nullopt});

    SpeechOutput& early = orlo.speech();
    early.speak("before");  // nothing attached yet: logged, not spoken
    orlo.attachFeedback({screenReader, screenReader, synthesizer, audio});
    // Fetched again after attaching; the reference taken earlier is not used for this call.
    orlo.speech().speak("after");
    orlo.tonePlayer().playTone(600, 0);

    EXPECT_THAT(synthesizer.spoken(), ElementsAre("after"));
    // The fake reader is not running, so the text goes to the synthesizer. "before" is missing
    // there too: early text is not replayed.
    EXPECT_THAT(screenReader.said(), IsEmpty());
    EXPECT_TRUE(audio.running());
}

}  // namespace
}  // namespace orlo
