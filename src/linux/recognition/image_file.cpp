#include "linux/recognition/image_file.hpp"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>
#include <string>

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

// No screen or camera gives more: the widest desktops are a few 4K or 8K screens side by side
// and the largest cameras about 100 million pixels (8 bytes each while decoded). A file that
// claims more is damaged or hostile, and decoding it would take gigabytes and minutes.
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

// The sentence that refuses the picture, or nothing when its size is one Orlo reads.
std::optional<std::string> sizeRefusal(const std::filesystem::path& path) {
    l_int32 width = 0;
    l_int32 height = 0;
    const l_int32 previous = setMsgSeverity(L_SEVERITY_NONE);
    const l_ok failed =
        pixReadHeader(path.c_str(), nullptr, &width, &height, nullptr, nullptr, nullptr);
    setMsgSeverity(previous);
    if (failed) return std::nullopt;  // not a picture: the decoder says so without a cost
    if (width <= kMaxSide && height <= kMaxSide &&
        std::int64_t{width} * std::int64_t{height} <= kMaxPixels) {
        return std::nullopt;
    }
    return "The picture is too large: " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels.";
}

}  // namespace

std::optional<Image> loadImageFile(const std::filesystem::path& path, std::string* refusal) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    if (auto tooLarge = sizeRefusal(path)) {
        if (refusal) *refusal = std::move(*tooLarge);
        return std::nullopt;
    }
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
