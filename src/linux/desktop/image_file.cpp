#include "linux/desktop/image_file.hpp"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>

namespace orlo::linux_backend {

std::optional<Image> loadImageFile(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    // Decided by the contents, so a text file named .png is refused and a picture without an
    // extension is read.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return std::nullopt;
    const QImage decoded = reader.read();
    if (decoded.isNull()) return std::nullopt;
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    Image image{rgba.width(), rgba.height(), static_cast<std::size_t>(rgba.width()) * 4, {}};
    image.pixels.resize(image.stride * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.pixel(0, y), rgba.constScanLine(y), image.stride);
    return image;
}

}  // namespace orlo::linux_backend
