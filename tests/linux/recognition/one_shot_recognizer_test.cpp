/*
 * Checks that reading a screen with the help of forked copies of the process gives the same result
 * as the in-process recognizer, and that no child process outlives a request. One group of tests
 * runs whole pictures through OneShotRecognizer and compares texts and boxes with those of
 * TesseractRecognizer. The other drives readInForkedCopies directly with made-up jobs, so that who
 * did a job, how often, and what a failure costs can be counted. Both vary the number of copies,
 * with zero meaning that this process does the work alone.
 */
#include "linux/recognition/one_shot_recognizer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/recording_logger.hpp"
#include "linux/recognition/forked_reading.hpp"
#include "linux/recognition/picture_runs.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

using testing::PaintedScreen;

struct Seen {
    std::string text;
    Rect box;
    std::optional<Rect> firstCharacter;

    bool operator==(const Seen&) const = default;
};

// Flattens a reading into values that compare with ==, in the order the recognizer gave them. A
// failed request is recorded as a test failure and then treated as an empty list, so the caller's
// comparison still runs.
std::vector<Seen> seen(TextRecognizer& recognizer, const Image& image) {
    const auto result = recognizer.recognizeText(image);
    EXPECT_TRUE(result.has_value());
    std::vector<Seen> found;
    for (const auto& observation : result.value_or(decltype(*result){}))
        found.push_back({observation->bestString(), observation->boundingBox(),
                         observation->boundingBoxOfRange(0, 1)});
    return found;
}

// With WNOHANG, waitpid gives 0 for a child still running and a pid for one that has ended but was
// not yet waited for; both count as left. Only -1 with ECHILD means there is no child at all.
// Asking also reaps one ended child, so a second call may answer differently.
bool childrenLeft() {
    return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

PaintedScreen settingsPage() {
    PaintedScreen screen(1000, 700, Qt::white);
    const char* labels[] = {
        "Appearance", "Dark theme after sunset",  "Font size:",  "12 points",
        "Language",   "English (United Kingdom)", "Downloads:",  "~/Downloads",
        "Updates",    "Check every day at noon",  "Last check:", "Yesterday at 9:41"};
    // Two columns of twelve rows, with the twelve labels used twice. Row 23, for example, paints
    // labels[11] at x = 450 and y = 30 + 11 * 54 = 624, at 14 + 2 * 3 = 20 pixels.
    for (int row = 0; row < 24; ++row)
        screen.text(labels[row % 12], {30 + (row % 2) * 420, 30 + (row / 2) * 54},
                    14 + (row % 3) * 3, row % 4 == 0 ? QColor(Qt::darkBlue) : QColor(Qt::black));
    return screen;
}

// The copy reads half the runs and hands them over: texts, boxes, character boxes and their
// order must come out as the app's recognizer reads them.
TEST(OneShotRecognizer, ReadsWhatTheAppsRecognizerReadsAndLeavesNoProcessBehind) {
    const PaintedScreen screen = settingsPage();
    // Enough text for a copy to take part.
    ASSERT_GE(findPictureRuns(screen.image()).glyphCells(), OneShotRecognizer::kCellsWorthACopy);
    TesseractRecognizer app({.engines = 1});
    const auto expected = seen(app, screen.image());
    // One observation per painted label; without this, two equally incomplete readings would pass
    // as a match.
    ASSERT_EQ(expected.size(), 24u);
    for (std::size_t copies : {0u, 1u, 2u}) {
        fakes::RecordingLogger log;
        OneShotRecognizer oneShot(log, "eng", copies);
        oneShot.startLoading();
        EXPECT_EQ(seen(oneShot, screen.image()), expected) << copies << " copies";
        EXPECT_TRUE(log.messages().empty()) << copies << " copies";
        EXPECT_FALSE(childrenLeft()) << copies << " copies";
    }
}

TEST(OneShotRecognizer, MissingLanguageModelFailsTheRequest) {
    fakes::RecordingLogger log;
    OneShotRecognizer recognizer(log, "no-such-language");
    EXPECT_FALSE(recognizer.recognizeText(Image::blank(10, 10)).has_value());
    EXPECT_FALSE(recognizer.waitUntilReady());
}

// The engine is loaded once for the whole suite and shared by its tests. The jobs below ignore it:
// they return made-up phrases, so the results don't depend on what Tesseract reads.
class ForkedReading : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<TesseractEngine>("eng"); }
    static void TearDownTestSuite() { engine_.reset(); }
    static std::unique_ptr<TesseractEngine> engine_;
};
std::unique_ptr<TesseractEngine> ForkedReading::engine_;

// A phrase that carries its job's index in both its text and its piece, so a result filed under
// the wrong run shows.
std::vector<ReadPhrase> numbered(std::size_t index) {
    return {{"run " + std::to_string(index), {{0, static_cast<int>(index), 0, 4, 4}}}};
}

// Each job is done once, by one of the processes, whichever takes it first.
TEST_F(ForkedReading, EveryJobIsDoneOnceWhoeverTakesIt) {
    constexpr std::size_t kJobs = 200;
    const pid_t self = getpid();
    for (std::size_t copies : {0u, 1u, 3u}) {
        // Every process appends a mark for each job it does; a job done twice shows as one
        // mark too many.
        char name[] = "/tmp/orlo-forked-reading-XXXXXX";
        const int marks = mkstemp(name);
        ASSERT_GE(marks, 0);
        // The open descriptor keeps the file usable after its name is gone, and forked copies
        // inherit it. Nothing stays in /tmp, even if an assertion ends the test early.
        unlink(name);
        ASSERT_EQ(fcntl(marks, F_SETFL, O_APPEND), 0);
        const auto read = readInForkedCopies(
            *engine_, kJobs,
            [&](TesseractEngine&, std::size_t index) {
                if (write(marks, "x", 1) != 1) throw std::runtime_error("no mark");
                // Alone, one process would need at least 200 * 200 microseconds = 40 ms for the
                // jobs, which leaves copies time to take some.
                usleep(200);
                auto phrases = numbered(index);
                // Marks who did the job, 0 for this process and 1 for a copy; the mark travels
                // back with the phrases.
                phrases[0].pieces[0].y = getpid() == self ? 0 : 1;
                return phrases;
            },
            copies);
        ASSERT_EQ(read.size(), kJobs);
        for (std::size_t i = 0; i < kJobs; ++i) {
            ASSERT_TRUE(read[i].has_value()) << i;
            EXPECT_EQ((*read[i])[0].text, "run " + std::to_string(i));
            if (copies == 0) {
                EXPECT_EQ((*read[i])[0].pieces[0].y, 0) << "only this process reads";
            }
        }
        // One byte was written per job done, so the file's length is the number of jobs done over
        // all processes.
        EXPECT_EQ(lseek(marks, 0, SEEK_END), static_cast<off_t>(kJobs));
        EXPECT_FALSE(childrenLeft());
        close(marks);
    }
}

// A run the engine cannot handle, or a copy that dies, costs that run and no more.
TEST_F(ForkedReading, AFailedJobOrADeadCopyLosesOnlyItsOwnRun) {
    constexpr std::size_t kJobs = 60;
    const pid_t self = getpid();
    const auto read = readInForkedCopies(
        *engine_, kJobs,
        [&](TesseractEngine&, std::size_t index) {
            if (index == 7) throw std::runtime_error("unreadable run");
            // The copy dies on the first job it takes after the 20th.
            if (getpid() != self && index > 20) _exit(3);
            usleep(1000);
            return numbered(index);
        },
        1);
    ASSERT_EQ(read.size(), kJobs);
    std::size_t lost = 0;
    for (std::size_t i = 0; i < kJobs; ++i) {
        if (i == 7) {
            EXPECT_FALSE(read[i].has_value());
            continue;
        }
        if (!read[i]) {
            ++lost;
            EXPECT_GT(i, 20u);
            continue;
        }
        EXPECT_EQ(*read[i], numbered(i));
    }
    // With one copy, at most one job can be in its hands when it dies. Whatever it finished
    // earlier must already have reached this process, and the remaining jobs must be done here. No
    // loss at all is also fine, as the copy may take no job after the 20th.
    EXPECT_LE(lost, 1u);
    EXPECT_FALSE(childrenLeft());
}

}  // namespace
}  // namespace orlo::linux_backend
