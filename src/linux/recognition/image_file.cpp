#include "linux/recognition/image_file.hpp"

#include <QImage>
#include <QString>

#include <cstring>

namespace orlo::linux_backend {

std::optional<Image> loadImageFile(const std::filesystem::path& path) {
    QImage decoded(QString::fromStdString(path.string()));
    if (decoded.isNull()) return std::nullopt;
    decoded.convertTo(QImage::Format_RGBA8888);
    Image image = Image::blank(decoded.width(), decoded.height());
    for (int y = 0; y < decoded.height(); ++y)
        std::memcpy(image.pixel(0, y), decoded.constScanLine(y), image.stride);
    return image;
}

}  // namespace orlo::linux_backend
