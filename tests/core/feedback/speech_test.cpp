/*
 * Tests how Speech chooses a voice for a text and what it logs about it. An ordinary text goes to
 * the screen reader if one is running at that moment, otherwise to the synthesizer. The
 * announcement kind decides whether older speech is cut first, and it keeps streamed answers with
 * the synthesizer in either case. The fakes record texts, kinds and stop requests in order, so the
 * tests compare whole sequences.
 */
#include "core/feedback/speech.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_screen_reader.hpp"
#include "fakes/recording_logger.hpp"
#include "fakes/recording_synthesizer.hpp"

namespace orlo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One fake reader fills the first two constructor arguments. `speech` comes last because it is
// built from the members above it.
struct SpeechRig {
    fakes::FakeScreenReader screenReader;
    fakes::RecordingSynthesizer synthesizer;
    fakes::RecordingLogger logger;
    Speech speech{screenReader, screenReader, synthesizer, logger};
};

TEST(Speech, RunningScreenReaderAnnouncesAndItsResultIsLogged) {
    SpeechRig rig;
    rig.screenReader.running = true;
    // A pair of result and error text. A result that is present means the reader took the message.
    rig.screenReader.answer = {"announced Nothing found", ""};

    rig.speech.speak("Nothing found", Announcement::interruptible);

    EXPECT_THAT(rig.screenReader.said(), ElementsAre("Nothing found"));
    // What gets logged is the reader's reply, not the text that was handed over.
    EXPECT_THAT(rig.logger.messages(), ElementsAre("Speak: announced Nothing found"));
    EXPECT_THAT(rig.synthesizer.spoken(), IsEmpty());
}

TEST(Speech, WithoutScreenReaderTheSynthesizerSpeaks) {
    SpeechRig rig;

    rig.speech.speak("Nothing found", Announcement::interruptible);

    EXPECT_THAT(rig.synthesizer.spoken(), ElementsAre("Nothing found"));
    EXPECT_THAT(rig.logger.messages(), ElementsAre("Speak with synthesizer: Nothing found"));
    EXPECT_THAT(rig.screenReader.said(), IsEmpty());
}

TEST(Speech, FailedHandOverIsLoggedAndNotRetriedWithTheSynthesizer) {
    const struct {
        std::string error;
        std::string logged;
    } cases[] = {
        {"Orca did not answer", "Output Error: Orca did not answer"},
        {"", "Output Error: nil"},
    };
    for (const auto& c : cases) {
        SpeechRig rig;
        rig.screenReader.running = true;
        // No result at all marks the failure, whatever the error text holds.
        rig.screenReader.answer = {std::nullopt, c.error};

        rig.speech.speak("Line 3", Announcement::interruptible);

        EXPECT_THAT(rig.screenReader.said(), ElementsAre("Line 3"));
        EXPECT_THAT(rig.logger.messages(), ElementsAre(c.logged));
        // A failed announcement ends there: the text is in the log, but the synthesizer stays
        // silent.
        EXPECT_THAT(rig.synthesizer.spoken(), IsEmpty());
    }
}

TEST(Speech, PresenceIsAskedAnewOnEveryCall) {
    SpeechRig rig;
    rig.screenReader.answer = {"ok", ""};

    rig.speech.speak("one", Announcement::interruptible);
    rig.screenReader.running = true;
    rig.speech.speak("two", Announcement::interruptible);
    rig.screenReader.running = false;
    rig.speech.speak("three", Announcement::interruptible);

    // One check for each call, with nothing remembered in between, so a reader that starts or
    // quits is noticed with the very next text.
    EXPECT_EQ(rig.screenReader.presenceChecks, 3);
    EXPECT_THAT(rig.synthesizer.spoken(), ElementsAre("one", "three"));
    EXPECT_THAT(rig.screenReader.said(), ElementsAre("two"));
}

TEST(Speech, EmptyTextIsPassedOnLikeAnyOther) {
    SpeechRig rig;
    rig.speech.speak("", Announcement::interruptible);
    rig.screenReader.running = true;
    // The result is empty but present, so it counts as success and is logged as "Speak: " and not
    // as an output error.
    rig.screenReader.answer = {"", ""};
    rig.speech.speak("", Announcement::interruptible);

    EXPECT_THAT(rig.synthesizer.spoken(), ElementsAre(""));
    EXPECT_THAT(rig.screenReader.said(), ElementsAre(""));
    EXPECT_THAT(rig.logger.messages(), ElementsAre("Speak with synthesizer: ", "Speak: "));
}

// Stray bytes (a truncated character, an overlong form, a lone continuation) reach neither
// the screen reader, nor the synthesizer, nor the log; the rest of the text is kept.
TEST(Speech, BytesThatAreNoUtf8AreReplacedOnEveryWay) {
    // The lone C3 before a space becomes one replacement character, the overlong pair C0 80
    // becomes two, one for each byte, and the single 80 becomes one. C3 A9 is a valid character
    // and passes unchanged.
    const std::string stray = "caf\xC3 \xC0\x80 \x80 \xC3\xA9";
    const std::string shown = "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD \xC3\xA9";
    SpeechRig rig;
    rig.speech.speak(stray, Announcement::interruptible);
    rig.speech.speakWithSynthesizer(stray);
    rig.screenReader.running = true;
    rig.screenReader.answer = {"announced", ""};
    rig.speech.speak(stray, Announcement::interruptible);

    // Once from speak() without a reader and once from the direct call.
    EXPECT_THAT(rig.synthesizer.spoken(), ElementsAre(shown, shown));
    EXPECT_THAT(rig.screenReader.said(), ElementsAre(shown));
    EXPECT_THAT(rig.logger.messages(),
                ElementsAre("Speak with synthesizer: " + shown, "Speak with synthesizer: " + shown,
                            "Speak: announced"));
}

TEST(Speech, SpeakWithSynthesizerBypassesARunningScreenReader) {
    SpeechRig rig;
    rig.screenReader.running = true;

    rig.speech.speakWithSynthesizer("Waiting for the answer");

    EXPECT_THAT(rig.synthesizer.spoken(), ElementsAre("Waiting for the answer"));
    EXPECT_THAT(rig.logger.messages(),
                ElementsAre("Speak with synthesizer: Waiting for the answer"));
    EXPECT_THAT(rig.screenReader.said(), IsEmpty());
    // The reader's presence is not even asked for on this path.
    EXPECT_EQ(rig.screenReader.presenceChecks, 0);
}

// Each new interruptible text first drops what Orlo's own voice still says of that kind,
// whichever way it then goes; a must-hear notice drops nothing. The screen reader gets the
// kind, so that it can keep a notice where its own next message cannot cut it.
TEST(Speech, InterruptibleTextsReplaceOrlosOwnAndNoticesOnlyQueue) {
    for (const bool screenReaderRuns : {false, true}) {
        SpeechRig rig;
        rig.screenReader.running = screenReaderRuns;
        rig.screenReader.answer = {"ok", ""};

        rig.speech.speak("Line 1", Announcement::interruptible);
        // Carries no kind of its own and arrives at the synthesizer as mustHear, so the next
        // interruptible text does not remove it.
        rig.speech.speakWithSynthesizer("Getting response from GPT... Please wait...");
        rig.speech.speak("Faild to access Unknown App, Unknown Window", Announcement::mustHear);
        rig.speech.speak("Line 2", Announcement::interruptible);

        if (screenReaderRuns) {
            // Both stops come from interruptible texts that the reader then announces: Orlo's own
            // voice is cut even when it will not speak the new text.
            EXPECT_THAT(rig.synthesizer.events(),
                        ElementsAre("stop interruptible",
                                    "mustHear: Getting response from GPT... Please wait...",
                                    "stop interruptible"));
            EXPECT_THAT(
                rig.screenReader.said(),
                ElementsAre("Line 1", "Faild to access Unknown App, Unknown Window", "Line 2"));
            EXPECT_THAT(rig.screenReader.kinds(),
                        ElementsAre(Announcement::interruptible, Announcement::mustHear,
                                    Announcement::interruptible));
        } else {
            EXPECT_THAT(rig.synthesizer.events(),
                        ElementsAre("stop interruptible", "interruptible: Line 1",
                                    "mustHear: Getting response from GPT... Please wait...",
                                    "mustHear: Faild to access Unknown App, Unknown Window",
                                    "stop interruptible", "interruptible: Line 2"));
        }
    }
}

// A streamed answer stays in Orlo's own voice even beside a screen reader, which would cut
// each sentence with the next.
TEST(Speech, AnAnswersSentencesQueueInOrlosOwnVoiceAfterTheFirstCutsTheOlderText) {
    for (const bool screenReaderRuns : {false, true}) {
        SpeechRig rig;
        rig.screenReader.running = screenReaderRuns;
        rig.screenReader.answer = {"ok", ""};

        rig.speech.speak("First.", Announcement::answerBegins);
        rig.speech.speak("Second.", Announcement::answerContinues);
        rig.speech.speak("Line 1", Announcement::interruptible);

        const auto events = rig.synthesizer.events();
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0], "stop interruptible");
        EXPECT_EQ(events[1], "answerBegins: First.");
        EXPECT_EQ(events[2], "answerContinues: Second.") << "no stop between the sentences";
        EXPECT_EQ(events[3], "stop interruptible") << "the next key cuts the answer";
        if (screenReaderRuns) {
            // Neither sentence of the answer was given to the reader, although it was running the
            // whole time.
            EXPECT_THAT(rig.screenReader.said(), ElementsAre("Line 1"));
        }
    }
}

TEST(Speech, SilenceStopsEverythingOfOrlosOwnVoice) {
    SpeechRig rig;
    rig.speech.speakWithSynthesizer("HTTP Error: Status code 401");
    rig.speech.silence();

    // "stop all" and not "stop interruptible": silence also ends a must-hear notice, which
    // ordinary texts leave alone.
    EXPECT_THAT(rig.synthesizer.events(),
                ElementsAre("mustHear: HTTP Error: Status code 401", "stop all"));
    EXPECT_EQ(rig.screenReader.presenceChecks, 0);
}

}  // namespace
}  // namespace orlo
