#include "linux/recognition/image_file.hpp"

#include <leptonica/allheaders.h>

#include <memory>

namespace orlo::linux_backend {
namespace {

struct PixDestroyer {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using Picture = std::unique_ptr<PIX, PixDestroyer>;

// Leptonica reports a file it cannot read on standard error as well; the caller says it
// better, in words the user knows.
Picture readQuietly(const std::filesystem::path& path) {
    const l_int32 previous = setMsgSeverity(L_SEVERITY_NONE);
    Picture picture(pixRead(path.c_str()));
    setMsgSeverity(previous);
    return picture;
}

}  // namespace

std::optional<Image> loadImageFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    Picture decoded = readQuietly(path);
    if (!decoded) return std::nullopt;
    // Grey, palette and 24-bit pictures all become 32-bit words of red, green, blue, alpha.
    const Picture rgb(pixConvertTo32(decoded.get()));
    if (!rgb) return std::nullopt;
    const bool hasAlpha = pixGetSpp(decoded.get()) == 4;

    const int width = static_cast<int>(pixGetWidth(rgb.get()));
    const int height = static_cast<int>(pixGetHeight(rgb.get()));
    const l_int32 wordsPerLine = pixGetWpl(rgb.get());
    const l_uint32* words = pixGetData(rgb.get());
    Image image = Image::blank(width, height);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = words + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        std::uint8_t* out = image.pixel(0, y);
        for (int x = 0; x < width; ++x, out += 4) {
            const l_uint32 word = line[x];
            out[0] = static_cast<std::uint8_t>(word >> L_RED_SHIFT);
            out[1] = static_cast<std::uint8_t>(word >> L_GREEN_SHIFT);
            out[2] = static_cast<std::uint8_t>(word >> L_BLUE_SHIFT);
            out[3] = hasAlpha ? static_cast<std::uint8_t>(word >> L_ALPHA_SHIFT) : 255;
        }
    }
    return image;
}

}  // namespace orlo::linux_backend
