#include "linux/recognition/tesseract_recognizer.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

using testing::closeTo;
using testing::PaintedScreen;

std::vector<std::shared_ptr<const TextObservation>> read(TesseractRecognizer& recognizer,
                                                         const Image& image) {
    auto result = recognizer.recognizeText(image);
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::vector<std::shared_ptr<const TextObservation>>{});
}

struct KnownText {
    const char* text;
    int pixelSize;
    bool bold;
    QColor ink;
    QColor paper;
};

class TesseractRecognizerReads : public ::testing::TestWithParam<KnownText> {};

TEST_P(TesseractRecognizerReads, KnownTextWithItsBoxWithinAFewPixels) {
    const KnownText& known = GetParam();
    PaintedScreen screen(420, 90, known.paper);
    const QRect ink = screen.text(known.text, {24, 56}, known.pixelSize, known.ink, known.bold);
    TesseractRecognizer recognizer;
    const auto observations = read(recognizer, screen.image());
    ASSERT_EQ(observations.size(), 1u);
    EXPECT_EQ(observations[0]->bestString(), known.text);
    EXPECT_TRUE(closeTo(screen.pixels(observations[0]->boundingBox()), ink, 3))
        << "found " << screen.pixels(observations[0]->boundingBox()).left() << ","
        << screen.pixels(observations[0]->boundingBox()).top();
}

INSTANTIATE_TEST_SUITE_P(
    ScreenText, TesseractRecognizerReads,
    ::testing::Values(
        KnownText{"Open File", 13, false, Qt::black, Qt::white},
        KnownText{"Quarterly Report 2024", 12, false, QColor(230, 230, 230), QColor(45, 45, 48)},
        KnownText{"Install Updates", 26, true, QColor(20, 20, 20), Qt::white},
        KnownText{"Save changes", 11, false, QColor(120, 120, 120), QColor(239, 239, 239)},
        KnownText{"Invoice #1042.odt", 12, false, Qt::white, QColor(48, 140, 198)}));

TEST(TesseractRecognizer, WideGapsSeparateObservationsAndFieldBordersStayOut) {
    PaintedScreen screen(520, 80, QColor(239, 239, 239));
    screen.text("User name:", {12, 40}, 12, Qt::black);
    screen.outline({110, 22, 300, 26}, QColor(160, 160, 160), Qt::white);
    screen.text("Margaret Hamilton", {116, 40}, 12, Qt::black);
    screen.text("Help", {440, 40}, 12, Qt::black);
    TesseractRecognizer recognizer;
    std::vector<std::string> texts;
    for (const auto& observation : read(recognizer, screen.image()))
        texts.push_back(observation->bestString());
    EXPECT_EQ(texts, (std::vector<std::string>{"User name:", "Margaret Hamilton", "Help"}));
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
    const double slack = 1e-9;
    double previousMiddle = -1;
    for (std::size_t i = 0; i < word.bestString().size(); ++i) {
        const auto box = word.boundingBoxOfRange(i, i + 1);
        ASSERT_TRUE(box.has_value()) << i;
        EXPECT_GT(box->midX(), previousMiddle) << i;
        previousMiddle = box->midX();
        EXPECT_GE(box->x, whole.x - slack);
        EXPECT_LE(box->maxX(), whole.maxX() + slack);
        EXPECT_GE(box->y, whole.y - slack);
        EXPECT_LE(box->maxY(), whole.maxY() + slack);
    }
    const auto all = word.boundingBoxOfRange(0, word.bestString().size());
    ASSERT_TRUE(all.has_value());
    EXPECT_NEAR(all->x, whole.x, 1e-9);
    EXPECT_NEAR(all->maxX(), whole.maxX(), 1e-9);
    EXPECT_FALSE(word.boundingBoxOfRange(3, 3).has_value());
    EXPECT_FALSE(word.boundingBoxOfRange(0, 10).has_value());
}

TEST(TesseractRecognizer, UniformImagesGiveNothing) {
    TesseractRecognizer recognizer;
    for (const QColor colour : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
        PaintedScreen screen(200, 120, colour);
        EXPECT_TRUE(read(recognizer, screen.image()).empty()) << colour.name().toStdString();
    }
    EXPECT_TRUE(read(recognizer, Image::blank(1, 1)).empty());
    EXPECT_TRUE(read(recognizer, Image{}).empty());
}

TEST(TesseractRecognizer, LoadsOneEnginePerThreadAndKeepsIt) {
    TesseractRecognizer recognizer;
    const Image image = Image::blank(40, 40);
    read(recognizer, image);
    read(recognizer, image);
    EXPECT_EQ(recognizer.loadedEngines(), 1u);
    std::thread other([&] { read(recognizer, image); });
    other.join();
    EXPECT_EQ(recognizer.loadedEngines(), 2u);
}

TEST(TesseractRecognizer, MissingLanguageModelFailsTheRequest) {
    TesseractRecognizer recognizer({.language = "no-such-language"});
    EXPECT_FALSE(recognizer.prepareThisThread());
    EXPECT_FALSE(recognizer.recognizeText(Image::blank(10, 10)).has_value());
}

}  // namespace
}  // namespace orlo::linux_backend
