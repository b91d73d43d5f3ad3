/*
 * Feeds recognize with prepared text and rectangle results and checks how it joins them. Texts
 * come first, followed by the rectangles that touch no text, under the value OBJECT. A request
 * that failed is a missing result, which is different from an empty one, and it empties the whole
 * answer when that request is needed.
 */
#include "core/scan/recognition.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_text_recognizer.hpp"
#include "fakes/recording_logger.hpp"

namespace orlo {
namespace {

struct RecognitionTest : ::testing::Test {
    fakes::FakeTextRecognizer texts;
    fakes::FakeRectangleDetector rectangles;
    fakes::RecordingLogger logger;
    // The findings come from the two fakes, so a blank picture is enough.
    Image image = Image::blank(10, 10);

    std::vector<std::string> values(const std::vector<Observation>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.value);
        return result;
    }
};

TEST_F(RecognitionTest, TextsThenObjectsThatTouchNoText) {
    texts.add("OK", {0.1, 0.1, 0.2, 0.1});
    texts.add("Cancel", {0.5, 0.1, 0.2, 0.1});
    // The first rectangle covers x 0.05 to 0.35 and y 0.05 to 0.25, which encloses the OK text at
    // 0.1 to 0.3 and 0.1 to 0.2, so it is dropped. Rectangles are compared with texts and not with
    // one another.
    rectangles.result = std::vector<Rect>{
        {0.05, 0.05, 0.3, 0.2},  // the OK button around its label
        {0.8, 0.8, 0.1, 0.1},    // an icon-only button
        {0.82, 0.82, 0.1, 0.1},  // overlapping the icon: kept as well
    };
    const auto items = recognize(image, texts, rectangles, true, logger);
    EXPECT_EQ(values(items), (std::vector<std::string>{"OK", "Cancel", "OBJECT", "OBJECT"}));
    EXPECT_EQ(items[2].boundingBox, (Rect{0.8, 0.8, 0.1, 0.1}));
    // Text items carry vnObservation and objects do not, so code that uses it must check first.
    EXPECT_TRUE(items[0].vnObservation);
    EXPECT_FALSE(items[2].vnObservation);
    EXPECT_EQ(logger.messages(),
              (std::vector<std::string>{"Box Count: 3", "Text Count: 2", "boxesNoText Count: 2",
                                        "boxesText count: 1"}));
}

TEST_F(RecognitionTest, DetectObjectOffGivesTextsAndNoCountLines) {
    texts.add("Only text", {0.1, 0.1, 0.5, 0.1});
    rectangles.result = std::vector<Rect>{{0.8, 0.8, 0.1, 0.1}};
    const auto items = recognize(image, texts, rectangles, false, logger);
    EXPECT_EQ(values(items), (std::vector<std::string>{"Only text"}));
    EXPECT_TRUE(logger.messages().empty());
}

TEST_F(RecognitionTest, AFailedRequestEmptiesTheResult) {
    texts.add("Text", {0.1, 0.1, 0.5, 0.1});
    rectangles.result = std::nullopt;
    EXPECT_TRUE(recognize(image, texts, rectangles, true, logger).empty());
    // With object detection off, the failed rectangle request has no influence and the text
    // survives.
    EXPECT_EQ(values(recognize(image, texts, rectangles, false, logger)),
              (std::vector<std::string>{"Text"}));

    // The reverse case: rectangles are found but the text request failed, and no objects are
    // returned on their own. The log check after it covers all three calls, so a failure leaves no
    // count lines either.
    texts.result = std::nullopt;
    rectangles.result = std::vector<Rect>{{0.8, 0.8, 0.1, 0.1}};
    EXPECT_TRUE(recognize(image, texts, rectangles, true, logger).empty());
    EXPECT_TRUE(logger.messages().empty());
}

}  // namespace
}  // namespace orlo
