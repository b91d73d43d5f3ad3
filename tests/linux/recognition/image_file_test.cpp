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

TEST_F(ImageFile, MissingOrUndecodableFilesGiveNothing) {
    EXPECT_FALSE(loadImageFile(folder / "missing.png").has_value());
    const auto corrupt = folder / "corrupt.png";
    std::ofstream(corrupt) << "\x89PNG but not really";
    EXPECT_FALSE(loadImageFile(corrupt).has_value());
}

}  // namespace
}  // namespace orlo::linux_backend
