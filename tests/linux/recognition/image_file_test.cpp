#include "linux/recognition/image_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "painted_screen.hpp"

namespace orlo::linux_backend {
namespace {

struct ImageFile : ::testing::Test {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("orlo-image-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(ImageFile, DecodesPngAndJpegIntoRgba) {
    testing::PaintedScreen screen(64, 48, QColor(200, 30, 40));
    for (const char* format : {"png", "jpg"}) {
        const auto file = folder / (std::string("screen.") + format);
        ASSERT_TRUE(screen.qimage().save(QString::fromStdString(file.string()), format));
        const auto image = loadImageFile(file);
        ASSERT_TRUE(image.has_value()) << format;
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 48);
        const std::uint8_t* pixel = image->pixel(10, 10);
        EXPECT_NEAR(pixel[0], 200, 6) << format;
        EXPECT_NEAR(pixel[1], 30, 6) << format;
        EXPECT_NEAR(pixel[2], 40, 6) << format;
        EXPECT_EQ(pixel[3], 255);
    }
}

// Screenshot tools write grey and palette PNGs of plain dialogs.
TEST_F(ImageFile, GreyAndPalettePicturesBecomeOpaqueRgba) {
    testing::PaintedScreen screen(64, 48, QColor(90, 90, 90));
    const QImage grey = screen.qimage().convertToFormat(QImage::Format_Grayscale8);
    QImage palette(64, 48, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(200, 200, 200), qRgb(90, 90, 90)});
    palette.fill(1);
    for (const auto& [name, picture] : {std::pair{"grey.png", grey}, {"palette.png", palette}}) {
        const auto file = folder / name;
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "png"));
        const auto image = loadImageFile(file);
        ASSERT_TRUE(image.has_value()) << name;
        const std::uint8_t* pixel = image->pixel(5, 5);
        EXPECT_NEAR(pixel[0], 90, 2) << name;
        EXPECT_NEAR(pixel[1], 90, 2) << name;
        EXPECT_NEAR(pixel[2], 90, 2) << name;
        EXPECT_EQ(pixel[3], 255) << name;
    }
}

TEST_F(ImageFile, MissingOrUndecodableFilesGiveNothing) {
    EXPECT_FALSE(loadImageFile(folder / "missing.png").has_value());
    const auto corrupt = folder / "corrupt.png";
    std::ofstream(corrupt) << "\x89PNG but not really";
    EXPECT_FALSE(loadImageFile(corrupt).has_value());
    const auto text = folder / "notes.txt";
    std::ofstream(text) << "Not a picture at all.\n";
    EXPECT_FALSE(loadImageFile(text).has_value());
    EXPECT_FALSE(loadImageFile(folder).has_value());
}

}  // namespace
}  // namespace orlo::linux_backend
