#include <gtest/gtest.h>

#include <memory>

#include "core/app/orlo_world.hpp"

namespace orlo {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// "Realtime OCR" in the whole application on the fake desktop: the front window "Notes"
// (0, 0, 640 x 480) is watched; each test says what the screen reads in each round.
struct RealtimeOcrTest : ::testing::Test, testing_support::OrloWorld {
    RealtimeOcrTest() {
        start();
        platform.realtimeRecognizer.result.emplace();
    }

    // What the watched area shows from the next round on: the text, on a picture that differs
    // from the last one.
    void show(std::initializer_list<const char*> texts) {
        platform.realtimeRecognizer.result.emplace();
        for (const char* text : texts) platform.realtimeRecognizer.add(text, {0.1, 0.5, 0.5, 0.1});
        ++platform.realtimeCapture.shade;
    }
    // The pause between rounds passes and the next round runs.
    void nextRound() {
        platform.main.advance(milliseconds(500));
        platform.settle();
    }
    Strings heardSince(std::size_t count) const {
        const Strings all = platform.heard();
        return Strings(all.begin() + static_cast<long>(count), all.end());
    }
};

TEST_F(RealtimeOcrTest, SaysTheNewWordsOfEachRoundUntilSwitchedOff) {
    show({"Hello", "World"});
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    EXPECT_EQ(platform.heard(), (Strings{"Orlo Ready!", "RealTime OCR started.", "hello world"}));
    EXPECT_TRUE(platform.log.contains("Speak with synthesizer: RealTime OCR started."));
    // Words the window shows on its own must not cut the screen reader's speech.
    EXPECT_EQ(platform.voice.events().back(), "background: hello world");

    const struct {
        std::initializer_list<const char*> screen;
        Strings heard;
    } rounds[] = {
        {{"Hello World", "again"}, {"again"}},
        {{"Goodbye"}, {"goodbye"}},
        {{"Hello World"}, {"hello world"}},
        // Part of it vanishes: nothing is said and "hello world" stays the base...
        {{"Hello"}, {}},
        // ...so the word that comes back is not new.
        {{"Hello World"}, {}},
        // All of it vanishes: the base becomes empty (nothing is heard)...
        {{}, {}},
        // ...and the text that comes back is new again.
        {{"Hello World"}, {"hello world"}},
    };
    for (const auto& round : rounds) {
        const std::size_t before = platform.heard().size();
        show(round.screen);
        nextRound();
        EXPECT_EQ(heardSince(before), round.heard) << "after " << platform.heard().back();
    }

    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    EXPECT_EQ(lastHeard(), "Stopping RealTime OCR.");
    const std::size_t captures = platform.realtimeCapture.requested.size();
    show({"Later"});
    platform.main.advance(milliseconds(5000));
    platform.settle();
    EXPECT_EQ(platform.realtimeCapture.requested.size(), captures);
    EXPECT_EQ(lastHeard(), "Stopping RealTime OCR.");
}

TEST_F(RealtimeOcrTest, WatchesTheAreaTakenAtTheStartOnItsOwnScreenAndRecognizer) {
    show({"Hello"});
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    platform.windowSystem.showWindow("Gedit", 8, "Moved", {300, 200, 200, 100});
    show({"Hello", "there"});
    nextRound();
    EXPECT_EQ(lastHeard(), "there");
    ASSERT_EQ(platform.realtimeCapture.requested.size(), 2u);
    for (const Rect& area : platform.realtimeCapture.requested)
        EXPECT_EQ(area, (Rect{0, 0, 640, 480}));
    // The scan's capture and recognizer are left alone.
    EXPECT_TRUE(platform.screenCapture.requested.empty());
    EXPECT_EQ(platform.textRecognizer.calls, 0);
}

TEST_F(RealtimeOcrTest, RoundsArePausedHalfASecondApart) {
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    for (int round = 1; round <= 3; ++round) {
        platform.main.advance(milliseconds(499));
        platform.settle();
        EXPECT_EQ(platform.realtimeCapture.requested.size(), static_cast<std::size_t>(round));
        platform.main.advance(milliseconds(1));
        platform.settle();
        EXPECT_EQ(platform.realtimeCapture.requested.size(), static_cast<std::size_t>(round + 1));
    }
}

TEST_F(RealtimeOcrTest, AnUnchangedPictureIsNotReadAgain) {
    show({"Hello"});
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    for (int round = 0; round < 4; ++round) nextRound();
    EXPECT_EQ(platform.realtimeCapture.requested.size(), 5u);
    EXPECT_EQ(platform.realtimeRecognizer.calls, 1);
    show({"Hello", "again"});
    nextRound();
    EXPECT_EQ(platform.realtimeRecognizer.calls, 2);
    EXPECT_EQ(lastHeard(), "again");
}

TEST_F(RealtimeOcrTest, TheLatestPictureCanBeSavedUnlessAResultIsNavigated) {
    show({"Hello"});
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    ASSERT_TRUE(orlo.navigation().capturedImage);
    EXPECT_EQ(orlo.navigation().capturedImage->pixels.front(), platform.realtimeCapture.shade);

    ASSERT_TRUE(pressAndSettle("OCR Window"));
    const auto scanned = orlo.navigation().capturedImage;
    show({"Hello", "there"});
    nextRound();
    EXPECT_EQ(lastHeard(), "there");
    EXPECT_EQ(orlo.navigation().capturedImage, scanned) << "the navigated result keeps its picture";
}

// A round already running when the user switches off says nothing more.
TEST_F(RealtimeOcrTest, SwitchingOffDropsTheRoundInProgress) {
    show({"Hello"});
    ASSERT_TRUE(press("Realtime OCR"));
    platform.main.drain();
    ASSERT_EQ(platform.realtime.waiting(), 1u);
    ASSERT_TRUE(press("Realtime OCR"));
    platform.settle();
    platform.main.advance(milliseconds(2000));
    platform.settle();
    EXPECT_EQ(platform.heard(),
              (Strings{"Orlo Ready!", "RealTime OCR started.", "Stopping RealTime OCR."}));
    EXPECT_EQ(platform.realtimeRecognizer.calls, 0);

    // Switched on again, the new loop starts from an empty base.
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    EXPECT_EQ(lastHeard(), "hello");
}

TEST_F(RealtimeOcrTest, WithoutATargetNothingIsWatchedAndTheNextCommandSwitchesOff) {
    platform.windowSystem.application.reset();
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    EXPECT_TRUE(platform.log.contains("RealTime OCR found no area to watch"));
    platform.main.advance(milliseconds(2000));
    platform.settle();
    EXPECT_TRUE(platform.realtimeCapture.requested.empty());
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    EXPECT_EQ(lastHeard(), "Stopping RealTime OCR.");
}

TEST_F(RealtimeOcrTest, AFailedCaptureSkipsTheRoundAndTheLoopGoesOn) {
    platform.realtimeCapture.failing = true;
    ASSERT_TRUE(pressAndSettle("Realtime OCR"));
    nextRound();
    EXPECT_EQ(platform.realtimeCapture.requested.size(), 2u);
    platform.realtimeCapture.failing = false;
    show({"Back"});
    nextRound();
    EXPECT_EQ(lastHeard(), "back");
}

// Quitting while a round waits for the loop's thread: the round does nothing once Orlo is
// gone (the sanitizers would see a use of the freed application).
TEST(RealtimeOcrQuit, QuittingWhileItRunsEndsTheLoop) {
    fakes::FakePlatform platform;
    platform.windowSystem.showWindow("Gedit", 7, "Notes", {0, 0, 640, 480});
    platform.realtimeRecognizer.add("Hello", {0.1, 0.5, 0.5, 0.1});
    auto orlo = std::make_unique<Orlo>(platform);
    orlo->start();
    platform.settle();
    for (const Shortcut& shortcut : orlo->shortcuts().shortcuts())
        if (shortcut.name == "Realtime OCR") platform.keys.press(shortcut.key, shortcut.modifiers);
    platform.settle();
    platform.main.advance(milliseconds(500));  // the second round is queued
    ASSERT_EQ(platform.realtime.waiting(), 1u);
    orlo.reset();
    platform.settle();
    platform.main.advance(milliseconds(5000));
    EXPECT_EQ(platform.realtimeCapture.requested.size(), 1u);
    EXPECT_EQ(platform.realtime.waiting(), 0u);
}

}  // namespace
}  // namespace orlo
