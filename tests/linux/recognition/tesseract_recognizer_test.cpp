/*
 * Paints text with Qt and checks what the Tesseract recognizer makes of it: the words, their
 * boxes, the order of observations, and what is left out, such as icons and borders. Later tests
 * look at how the recognizer works inside: how many engines and threads it holds, whether sharing
 * runs between engines changes the result, and when an earlier reading is reused. Most tests
 * create their own recognizer, call read, and compare the observations with what was painted;
 * those that depend on every engine being loaded call prepare first.
 */
#include "linux/recognition/tesseract_recognizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

using testing::closeTo;
using testing::PaintedScreen;

// Fails the test if the request fails, then goes on with an empty list. A test that expects no
// text therefore also proves that the request succeeded.
std::vector<std::shared_ptr<const TextObservation>> read(TesseractRecognizer& recognizer,
                                                         const Image& image) {
    auto result = recognizer.recognizeText(image);
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::vector<std::shared_ptr<const TextObservation>>{});
}

// One case of the parameterised test below: what is painted, how large, and in which colours.
struct KnownText {
    const char* text;
    int pixelSize;
    bool bold;
    QColor ink;
    QColor paper;
};

// Names each case after its text: the default printer gave the raw bytes, a pointer among
// them, so the test's name changed with every build.
void PrintTo(const KnownText& known, std::ostream* out) {
    *out << known.text << ", " << known.pixelSize << " px" << (known.bold ? ", bold" : "");
}

class TesseractRecognizerReads : public ::testing::TestWithParam<KnownText> {};

TEST_P(TesseractRecognizerReads, KnownTextWithItsBoxWithinAFewPixels) {
    const KnownText& known = GetParam();
    PaintedScreen screen(420, 90, known.paper);
    // The painted text's own ink box is the measure for the box found, not the place it was drawn
    // at, which is the start of the baseline.
    const QRect ink = screen.text(known.text, {24, 56}, known.pixelSize, known.ink, known.bold);
    // A new recognizer per case, so no run read for an earlier case can be reused.
    TesseractRecognizer recognizer;
    const auto observations = read(recognizer, screen.image());
    // Stops here unless there is exactly one observation, as the lines below index the first. It
    // also means that the words of a phrase must come back joined.
    ASSERT_EQ(observations.size(), 1u);
    EXPECT_EQ(observations[0]->bestString(), known.text);
    EXPECT_TRUE(closeTo(screen.pixels(observations[0]->boundingBox()), ink, 3))
        << "found " << screen.pixels(observations[0]->boundingBox()).left() << ","
        << screen.pixels(observations[0]->boundingBox()).top();
}

// The cases vary size and weight and include light ink on dark paper, grey ink on light grey, and
// digits with punctuation.
INSTANTIATE_TEST_SUITE_P(
    ScreenText, TesseractRecognizerReads,
    ::testing::Values(
        KnownText{"Open File", 13, false, Qt::black, Qt::white},
        KnownText{"Quarterly Report 2024", 12, false, QColor(230, 230, 230), QColor(45, 45, 48)},
        KnownText{"Install Updates", 26, true, QColor(20, 20, 20), Qt::white},
        KnownText{"Save changes", 11, false, QColor(120, 120, 120), QColor(239, 239, 239)},
        KnownText{"Invoice #1042.odt", 12, false, Qt::white, QColor(48, 140, 198)}));

// A screen reader's cursor box is cut tight around its text: the ink touches the picture's
// edges, or nearly.
TEST(TesseractRecognizer, TextCutTightAtThePictureEdgesIsRead) {
    for (const int margin : {0, 1, 3, 6}) {
        for (const int pixelSize : {12, 15, 24}) {
            PaintedScreen probe(10, 10, Qt::white);
            // Painted only to learn the ink's box relative to a baseline start at (0, 0). The
            // small picture clips the text, but the box comes from font metrics and is complete.
            const QRect ink = probe.text("Downloads", {0, 0}, pixelSize, Qt::black);
            PaintedScreen screen(ink.width() + 2 * margin, ink.height() + 2 * margin, Qt::white);
            // Moves the ink's top left corner to (margin, margin). If ink.top() is -11 and the
            // margin 3, the baseline goes to y = 14 and the ink starts at y = 3.
            screen.text("Downloads", {margin - ink.left(), margin - ink.top()}, pixelSize,
                        Qt::black);
            TesseractRecognizer recognizer;
            std::vector<std::string> texts;
            for (const auto& observation : read(recognizer, screen.image()))
                texts.push_back(observation->bestString());
            EXPECT_EQ(texts, std::vector<std::string>{"Downloads"})
                << "margin " << margin << ", size " << pixelSize;
        }
    }
}

TEST(TesseractRecognizer, WideGapsSeparateObservationsAndFieldBordersStayOut) {
    PaintedScreen screen(520, 80, QColor(239, 239, 239));
    screen.text("User name:", {12, 40}, 12, Qt::black);
    // The field's border encloses the second text only; it must neither be read as a character nor
    // stick to the text.
    screen.outline({110, 22, 300, 26}, QColor(160, 160, 160), Qt::white);
    screen.text("Margaret Hamilton", {116, 40}, 12, Qt::black);
    screen.text("Help", {440, 40}, 12, Qt::black);
    TesseractRecognizer recognizer;
    std::vector<std::string> texts;
    for (const auto& observation : read(recognizer, screen.image()))
        texts.push_back(observation->bestString());
    // The wide gaps split the line into three, while the ordinary word spaces inside "User name:"
    // and "Margaret Hamilton" don't.
    EXPECT_EQ(texts, (std::vector<std::string>{"User name:", "Margaret Hamilton", "Help"}));
}

// Dashboards set figures large: their ones and commas are glyphs, not borders or specks.
TEST(TesseractRecognizer, LargeFiguresKeepTheirOnesCommasAndMinus) {
    for (const char* figure : {"11,480", "-14°", "$1,204"}) {
        for (const int pixelSize : {40, 56}) {
            PaintedScreen screen(420, 110, Qt::white);
            screen.text(figure, {30, 80}, pixelSize, QColor(30, 30, 30), true);
            TesseractRecognizer recognizer;
            std::vector<std::string> texts;
            for (const auto& observation : read(recognizer, screen.image()))
                texts.push_back(observation->bestString());
            // Comparing the whole list also catches a figure split into several observations or a
            // stray extra one.
            EXPECT_EQ(texts, std::vector<std::string>{figure}) << "size " << pixelSize;
        }
    }
}

// Icons beside labels and between buttons are shapes, not letters; nor do they spoil the
// label's first letters.
TEST(TesseractRecognizer, IconsBesideLabelsAreNotReadAsLetters) {
    PaintedScreen screen(560, 120, Qt::white);
    screen.icon({20, 24, 18, 18}, QColor(90, 90, 90));
    screen.text("Home", {46, 39}, 13, Qt::black);
    screen.icon({140, 24, 18, 18}, QColor(40, 110, 200));
    screen.text("Trash", {166, 39}, 13, Qt::black);
    screen.text("Downloads", {20, 89}, 13, Qt::black);
    screen.icon({110, 76, 16, 16}, QColor(90, 90, 90));
    screen.text("Sound and input", {300, 39}, 13, Qt::black);
    TesseractRecognizer recognizer;
    std::vector<std::string> texts;
    for (const auto& observation : read(recognizer, screen.image()))
        texts.push_back(observation->bestString());
    // Observations come line by line, and from left to right within a line. "Sound and input" was
    // painted last but shares the first baseline, so it comes before "Downloads".
    EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Trash", "Sound and input", "Downloads"}));
}

TEST(TesseractRecognizer, CharacterBoxesRunLeftToRightInsideTheWord) {
    PaintedScreen screen(300, 70, Qt::white);
    screen.text("Quarterly", {20, 45}, 14, Qt::black);
    TesseractRecognizer recognizer;
    const auto observations = read(recognizer, screen.image());
    ASSERT_EQ(observations.size(), 1u);
    const auto& word = *observations[0];
    ASSERT_EQ(word.bestString(), "Quarterly");
    const Rect whole = word.boundingBox();
    // Boxes are normalised fractions of the picture, so the same edge computed in two ways may
    // differ by rounding.
    const double slack = 1e-9;
    // Lies left of any box, so the first character passes the order check.
    double previousMiddle = -1;
    // The size counts bytes, which equals the number of characters here because the word is plain
    // ASCII.
    for (std::size_t i = 0; i < word.bestString().size(); ++i) {
        const auto box = word.boundingBoxOfRange(i, i + 1);
        ASSERT_TRUE(box.has_value()) << i;
        // Middles are compared rather than edges, so the boxes of neighbouring characters may
        // touch or overlap.
        EXPECT_GT(box->midX(), previousMiddle) << i;
        previousMiddle = box->midX();
        EXPECT_GE(box->x, whole.x - slack);
        EXPECT_LE(box->maxX(), whole.maxX() + slack);
        EXPECT_GE(box->y, whole.y - slack);
        EXPECT_LE(box->maxY(), whole.maxY() + slack);
    }
    // The range over all characters must span the same width as the observation's own box.
    const auto all = word.boundingBoxOfRange(0, word.bestString().size());
    ASSERT_TRUE(all.has_value());
    EXPECT_NEAR(all->x, whole.x, 1e-9);
    EXPECT_NEAR(all->maxX(), whole.maxX(), 1e-9);
    // An empty range has no box, and neither has one that ends past the text: "Quarterly" has nine
    // characters, so 10 is too far.
    EXPECT_FALSE(word.boundingBoxOfRange(3, 3).has_value());
    EXPECT_FALSE(word.boundingBoxOfRange(0, 10).has_value());
}

TEST(TesseractRecognizer, UniformImagesGiveNothing) {
    TesseractRecognizer recognizer;
    for (const QColor colour : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
        PaintedScreen screen(200, 120, colour);
        EXPECT_TRUE(read(recognizer, screen.image()).empty()) << colour.name().toStdString();
    }
    // Degenerate pictures, a single pixel and none at all, give an empty result and not an error.
    EXPECT_TRUE(read(recognizer, Image::blank(1, 1)).empty());
    EXPECT_TRUE(read(recognizer, Image{}).empty());
}

TEST(TesseractRecognizer, LoadsItsEnginesOnceAndKeepsThemForEveryThread) {
    TesseractRecognizer recognizer({.engines = 2});
    const Image image = Image::blank(40, 40);
    read(recognizer, image);  // reading starts once the first engine is ready
    // Waits for the remaining engines: only after this is the count of loaded engines certain to
    // be 2.
    ASSERT_TRUE(recognizer.prepare());
    EXPECT_EQ(recognizer.loadedEngines(), 2u);
    read(recognizer, image);
    // A thread that has not used the recognizer before must be served by the engines already
    // loaded, so the count stays the same.
    std::thread other([&] { read(recognizer, image); });
    other.join();
    EXPECT_EQ(recognizer.loadedEngines(), 2u);
}

// Sharing the runs out must not change what is read, nor the order it comes in.
TEST(TesseractRecognizer, SeveralEnginesReadWhatOneReadsInTheSameOrder) {
    PaintedScreen screen(640, 260, Qt::white);
    const char* labels[] = {"Name:",     "Quarterly report",  "Size:",  "42 kB",
                            "Modified:", "Yesterday at noon", "Owner:", "Ada Lovelace"};
    // Two columns, four rows and three sizes. Label 7, for example, goes to x = 240 and y = 40 + 3
    // * 55 = 205, at 14 + 1 * 4 = 18 pixels.
    for (int i = 0; i < 8; ++i)
        screen.text(labels[i], {20 + (i % 2) * 220, 40 + (i / 2) * 55}, 14 + (i % 3) * 4,
                    Qt::black);
    const auto texts = [&](std::size_t engines) {
        TesseractRecognizer recognizer({.engines = engines});
        EXPECT_TRUE(recognizer.prepare());  // every engine takes part from the first picture
        std::vector<std::string> found;
        // The second pass sees the same picture with reuse of runs left on, and its texts are the
        // ones returned. The order must therefore hold for reused readings too.
        for (int pass = 0; pass < 2; ++pass) {
            found.clear();
            for (const auto& observation : read(recognizer, screen.image()))
                found.push_back(observation->bestString());
        }
        return found;
    };
    // The reading by one engine sets the order for the others. Its content is checked against the
    // labels first, sorted, since this test doesn't say which order is right, only that it may not
    // change.
    const auto one = texts(1);
    auto sorted = one;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected(std::begin(labels), std::end(labels));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(texts(2), one);
    EXPECT_EQ(texts(3), one);
}

// Linux lists each thread of the process as one entry in this folder, so counting the entries
// counts the threads.
std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

// Tesseract's OpenMP loops would start teams of threads that busy-wait beside the engines.
TEST(TesseractRecognizer, ReadingStartsNoThreadsBesideTheEngines) {
    PaintedScreen screen(640, 120, Qt::white);
    screen.text("Recognition stays on the reading threads", {20, 60}, 15, Qt::black);
    // OpenCV's own worker pool starts on its first parallel loop and stays; it is not ours.
    cv::parallel_for_(cv::Range(0, 64), [](const cv::Range&) {});
    TesseractRecognizer recognizer({.engines = 2});
    // Taken after the recognizer is built but before prepare, so the threads that its engines run
    // on are part of the difference.
    const std::size_t before = threadsOfThisProcess();
    ASSERT_TRUE(recognizer.prepare());
    // Makes sure that text was really read; a picture without any would not exercise the loops in
    // question.
    EXPECT_FALSE(read(recognizer, screen.image()).empty());
    // One lasting thread per engine and nothing more. A thread team started by a library during
    // the reading would raise the count.
    EXPECT_EQ(threadsOfThisProcess(), before + 2);
}

// A window scanned again shows mostly the runs it showed, perhaps scrolled: those are not read
// again, and read as they did where they are now; a changed one is read.
TEST(TesseractRecognizer, RunsSeenBeforeAreReusedWhereverTheyAreNow) {
    const auto paint = [](QPoint offset, const char* status) {
        PaintedScreen screen(700, 300, Qt::white);
        screen.text("Downloads", QPoint(20, 40) + offset, 14, Qt::black);
        screen.text("Quarterly report.pdf", QPoint(20, 80) + offset, 14, Qt::black);
        screen.text(status, QPoint(20, 120) + offset, 14, Qt::black);
        return screen;
    };
    // Keeps the box with the text, so a reused reading that still had its old position would not
    // match.
    const auto texts = [](const std::vector<std::shared_ptr<const TextObservation>>& found) {
        std::vector<std::pair<std::string, Rect>> result;
        for (const auto& observation : found)
            result.emplace_back(observation->bestString(), observation->boundingBox());
        return result;
    };
    // Reads every run anew and so serves as the reference. The other recognizer reuses runs by
    // default, and both live through all four pictures, so what one picture taught is there for
    // the next.
    TesseractRecognizer fresh({.engines = 1, .reuseReadRuns = false});
    TesseractRecognizer reusing({.engines = 1});
    for (const auto& [offset, status] :
         {std::pair{QPoint(0, 0), "Copying 3 files"}, std::pair{QPoint(0, 0), "Copying 3 files"},
          std::pair{QPoint(140, 90), "Copying 3 files"}, std::pair{QPoint(140, 90), "Done"}}) {
        // The pixels are copied into the Image, so it stays valid after the painted screen is
        // gone.
        const Image image = paint(offset, status).image();
        EXPECT_EQ(texts(read(reusing, image)), texts(read(fresh, image)))
            << offset.x() << "," << offset.y() << " " << status;
    }
    // Three runs on the second picture, three scrolled on the third, two unchanged on the fourth.
    EXPECT_EQ(reusing.reusedRuns(), 8u);
    EXPECT_EQ(fresh.reusedRuns(), 0u);
}

TEST(TesseractRecognizer, MissingLanguageModelFailsTheRequest) {
    // Building the recognizer with an unknown language doesn't fail by itself; the failure shows
    // in prepare and in each request.
    TesseractRecognizer recognizer({.language = "no-such-language"});
    EXPECT_FALSE(recognizer.prepare());
    EXPECT_FALSE(recognizer.recognizeText(Image::blank(10, 10)).has_value());
}

}  // namespace
}  // namespace orlo::linux_backend
