/*
 * Encodes a two-coloured picture to JPEG and decodes it again with Qt to compare size and colours,
 * then checks that pictures with too few bytes give no result.
 */
#include "linux/image/qt_jpeg_encoder.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace orlo::linux_backend {
namespace {

TEST(QtJpegEncoder, EncodesAPictureThatDecodesToTheSameSizeAndColours) {
    // Left half red, right half blue, on rows with padding past the last pixel.
    Image image{64, 48, 64 * 4 + 12, {}};
    // Each row takes 64 * 4 + 12 = 268 bytes, so an encoder that ignored the stride would shift
    // every row after the first.
    image.pixels.assign(image.stride * 48, 0);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            pixel[0] = x < 32 ? 230 : 10;
            pixel[1] = 20;
            pixel[2] = x < 32 ? 10 : 230;
            pixel[3] = 0;  // captures leave the fourth byte undefined
        }
    }
    QtJpegEncoder encoder;
    const auto jpeg = encoder.encodeJpeg(image);
    ASSERT_TRUE(jpeg);
    ASSERT_GT(jpeg->size(), 4u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(jpeg->data(), static_cast<int>(jpeg->size()), "JPG"));
    EXPECT_EQ(decoded.width(), 64);
    EXPECT_EQ(decoded.height(), 48);
    // Both samples lie well away from the colour edge at x = 32, and the tolerance of 12 allows
    // for lossy compression.
    const QRgb left = decoded.pixel(8, 24);
    const QRgb right = decoded.pixel(56, 24);
    EXPECT_NEAR(qRed(left), 230, 12);
    EXPECT_NEAR(qBlue(left), 10, 12);
    EXPECT_NEAR(qRed(right), 10, 12);
    EXPECT_NEAR(qBlue(right), 230, 12);
}

TEST(QtJpegEncoder, EmptyOrShortPicturesAreRefused) {
    QtJpegEncoder encoder;
    EXPECT_FALSE(encoder.encodeJpeg(Image{}));
    Image truncated = Image::blank(10, 10);
    // Forty bytes hold ten four-byte pixels, one row of the ten.
    truncated.pixels.resize(40);
    EXPECT_FALSE(encoder.encodeJpeg(truncated));
}

}  // namespace
}  // namespace orlo::linux_backend
