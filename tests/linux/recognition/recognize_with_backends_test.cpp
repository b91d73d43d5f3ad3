/*
 * Runs the shared recognize function with the real Tesseract and OpenCV backends on one painted
 * dialog row, checking how their results are joined. Texts come first, then an OBJECT for a
 * rectangle that holds no text. The flag passed to recognize decides whether objects are reported
 * and their counts logged.
 */
#include <gtest/gtest.h>

#include "core/scan/recognition.hpp"
#include "fakes/recording_logger.hpp"
#include "linux/recognition/opencv_rectangle_detector.hpp"
#include "linux/recognition/tesseract_recognizer.hpp"
#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

using testing::closeTo;
using testing::PaintedScreen;

// A dialog's button row: a labelled button and an icon-only one.
struct ButtonRow : ::testing::Test {
    PaintedScreen screen{360, 100, QColor(239, 239, 239)};
    QRect iconButton{250, 34, 32, 30};
    TesseractRecognizer texts;
    OpenCvRectangleDetector rectangles;
    fakes::RecordingLogger logger;

    // The row is painted afresh for every test. iconButton is kept as a field because a test
    // compares the found box with it.
    void SetUp() override {
        screen.outline({40, 34, 90, 30}, QColor(150, 150, 150), QColor(250, 250, 250));
        screen.text("Cancel", {62, 54}, 12, Qt::black);
        screen.outline(iconButton, QColor(150, 150, 150), QColor(250, 250, 250));
        screen.icon({258, 41, 16, 16}, QColor(200, 60, 50));
    }

    static std::vector<std::string> values(const std::vector<Observation>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.value);
        return result;
    }
};

TEST_F(ButtonRow, TheIconButtonIsTheOneObjectAfterTheTexts) {
    const auto items = recognize(screen.image(), texts, rectangles, true, logger);
    // The outline around "Cancel" adds no object of its own, and neither does the circle inside
    // the icon button.
    ASSERT_EQ(values(items), (std::vector<std::string>{"Cancel", "OBJECT"}));
    EXPECT_TRUE(closeTo(screen.pixels(items[1].boundingBox), iconButton, 2));
    ASSERT_EQ(logger.messages().size(), 4u);
    EXPECT_EQ(logger.messages()[2], "boxesNoText Count: 1");
}

TEST_F(ButtonRow, DetectObjectOffGivesTheTextAndNoCountLines) {
    const auto items = recognize(screen.image(), texts, rectangles, false, logger);
    // The icon button is still on the screen but goes unreported, and the log stays empty.
    EXPECT_EQ(values(items), (std::vector<std::string>{"Cancel"}));
    EXPECT_TRUE(logger.messages().empty());
}

}  // namespace
}  // namespace orlo::linux_backend
