/*
 * Paints controls at known places and checks which rectangles the OpenCV detector finds in them.
 * Every test goes through detect, which builds a new detector, so no state passes from one picture
 * to the next. Normalised results are turned back into pixels before they are compared with what
 * was painted.
 */
#include "linux/recognition/opencv_rectangle_detector.hpp"

#include <gtest/gtest.h>

#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

using testing::closeTo;
using testing::PaintedScreen;

std::vector<Rect> detect(const Image& image) {
    OpenCvRectangleDetector detector;
    auto result = detector.detectRectangles(image);
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::vector<Rect>{});
}

TEST(OpenCvRectangleDetector, UniformImagesGiveNoRectangles) {
    for (const QColor colour : {QColor(Qt::white), QColor(40, 40, 40)})
        EXPECT_TRUE(detect(PaintedScreen(160, 120, colour).image()).empty());
    // A picture without pixels is a success with no rectangles, not a failure, since detect also
    // expects a value.
    EXPECT_TRUE(detect(Image{}).empty());
}

TEST(OpenCvRectangleDetector, AnIconButtonIsOneRectangleAndTheIconNoneOfItsOwn) {
    PaintedScreen screen(200, 120, QColor(239, 239, 239));
    const QRect button(60, 40, 32, 30);
    screen.outline(button, QColor(150, 150, 150), QColor(250, 250, 250));
    screen.icon({68, 47, 16, 16}, QColor(40, 110, 200));
    const auto boxes = detect(screen.image());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(closeTo(screen.pixels(boxes[0]), button, 2));
}

TEST(OpenCvRectangleDetector, BothEdgesOfAThickBorderAreOneRectangle) {
    PaintedScreen screen(320, 120, Qt::white);
    const QRect field(40, 40, 220, 28);
    // The 3 pixel pen straddles the box's edge: the border runs from about x = 39 to 42 on the
    // left. Both of its edges thus lie within the tolerance of 2 around 40.
    screen.outline(field, QColor(60, 60, 60), Qt::white, 3);
    const auto boxes = detect(screen.image());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(closeTo(screen.pixels(boxes[0]), field, 2));
}

TEST(OpenCvRectangleDetector, AtMostAThousandInAStableOrder) {
    PaintedScreen screen(800, 640, Qt::white);
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 40; ++column)
            screen.outline({column * 20 + 2, row * 16 + 2, 14, 12}, Qt::black, Qt::white);
    const auto boxes = detect(screen.image());
    // 40 * 40 = 1600 separate outlines are painted, so the limit has to cut some off. Comparing
    // the vectors then shows that the same ones are kept, in the same order.
    EXPECT_EQ(boxes.size(), 1000u);
    EXPECT_EQ(detect(screen.image()), boxes);
}

}  // namespace
}  // namespace orlo::linux_backend
