#include "linux/image/qt_jpeg_encoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace orlo::linux_backend {

std::optional<std::vector<std::uint8_t>> QtJpegEncoder::encodeJpeg(const Image& image) {
    if (image.empty() ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        return std::nullopt;
    // A view of the pixels without a copy; JPEG has no alpha channel, so the fourth byte of
    // each pixel is dropped by the writer.
    const QImage view(image.pixels.data(), image.width, image.height,
                      static_cast<qsizetype>(image.stride), QImage::Format_RGBX8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "JPG")) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace orlo::linux_backend
