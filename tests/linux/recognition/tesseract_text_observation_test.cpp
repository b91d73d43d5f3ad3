#include "linux/recognition/tesseract_text_observation.hpp"

#include <gtest/gtest.h>

namespace orlo::linux_backend {
namespace {

// A 100 x 100 image: pixel boxes read directly as hundredths.
TEST(TesseractTextObservation, CharacterBoxesFollowGraphemeClusters) {
    // "née 🇩🇪": n, e + combining acute (one cluster, two symbols), e, blank, a flag (one
    // cluster of two regional indicators, 8 bytes, one symbol).
    const std::string text =
        "ne\xCC\x81"
        "e \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::vector<TextPiece> pieces{{0, 10, 20, 8, 10},  {1, 20, 24, 8, 6},
                                        {2, 22, 18, 4, 3},   {4, 30, 24, 8, 6},
                                        {5, 38, 20, 12, 10}, {6, 50, 20, 10, 10}};
    const TesseractTextObservation observation(text, pieces, 100, 100);

    EXPECT_EQ(observation.bestString(), text);
    const Rect whole = observation.boundingBox();
    EXPECT_NEAR(whole.x, 0.10, 1e-9);
    EXPECT_NEAR(whole.maxX(), 0.60, 1e-9);
    EXPECT_NEAR(whole.maxY(), 1 - 0.18, 1e-9);  // the accent is the highest ink

    const auto accented = observation.boundingBoxOfRange(1, 4);
    ASSERT_TRUE(accented.has_value());
    EXPECT_NEAR(accented->x, 0.20, 1e-9);
    EXPECT_NEAR(accented->maxY(), 1 - 0.18, 1e-9);  // the accent's top
    EXPECT_NEAR(accented->y, 1 - 0.30, 1e-9);       // the letter's bottom

    const auto flag = observation.boundingBoxOfRange(6, text.size());
    ASSERT_TRUE(flag.has_value());
    EXPECT_NEAR(flag->x, 0.50, 1e-9);

    const auto twoWords = observation.boundingBoxOfRange(4, text.size());
    ASSERT_TRUE(twoWords.has_value());
    EXPECT_NEAR(twoWords->x, 0.30, 1e-9);
    EXPECT_NEAR(twoWords->maxX(), 0.60, 1e-9);

    struct Invalid {
        std::size_t begin, end;
    };
    for (const Invalid range : {Invalid{1, 2}, Invalid{2, 4}, Invalid{6, 8}, Invalid{3, 3},
                                Invalid{0, text.size() + 1}, Invalid{5, 4}})
        EXPECT_FALSE(observation.boundingBoxOfRange(range.begin, range.end).has_value())
            << range.begin << ".." << range.end;
}

}  // namespace
}  // namespace orlo::linux_backend
