#include "linux/recognition/image_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

// A PNG of a few bytes whose header claims the size given: the signature, the header chunk,
// a data chunk that holds a sliver of one row, and the end chunk.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    auto crc = [](const std::string& bytes) {
        std::uint32_t value = 0xFFFFFFFFu;
        for (const unsigned char byte : bytes) {
            value ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
        }
        return value ^ 0xFFFFFFFFu;
    };
    auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
               bigEndian(crc(type + data));
    };
    // Eight-bit RGB, no interlace.
    const std::string header =
        bigEndian(width) + bigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    // A zlib stream of one stored block of five zero bytes.
    const std::string data("\x78\x01\x01\x05\x00\xFA\xFF\0\0\0\0\0\x00\x05\x00\x01", 16);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", "");
}

// Refused from the header alone, before a byte of the picture is decoded: a side longer than
// any screen, or a pixel count beyond any camera.
TEST_F(ImageFile, PicturesLargerThanAnyScreenOrCameraAreRefusedInPlainWords) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        const char* said;
    };
    for (const Case& claim :
         {Case{100000, 100000, "100000 by 100000"}, Case{16385, 8, "16385 by 8"},
          Case{8, 20000, "8 by 20000"}, Case{16000, 16000, "16000 by 16000"},
          Case{11586, 11586, "11586 by 11586"}}) {
        const auto file = folder / "claim.png";
        std::ofstream(file, std::ios::binary) << pngClaiming(claim.width, claim.height);
        std::string refusal;
        EXPECT_FALSE(loadImageFile(file, &refusal).has_value()) << claim.said;
        EXPECT_EQ(refusal, std::string("The picture is too large: ") + claim.said + " pixels.");
    }
}

// At the limits the header passes; this one then fails to decode, as any damaged file does.
TEST_F(ImageFile, APictureAtTheLimitIsNotRefusedForItsSize) {
    const auto file = folder / "claim.png";
    std::ofstream(file, std::ios::binary) << pngClaiming(16384, 8);
    std::string refusal;
    EXPECT_FALSE(loadImageFile(file, &refusal).has_value());
    EXPECT_EQ(refusal, "");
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
