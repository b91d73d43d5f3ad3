/*
 * Each public method supplies a callback that produces the bytes, and writeWhole runs it between
 * opening and committing the QSaveFile. An empty optional means success; otherwise the string says
 * what failed.
 */
#include "linux/files/qsave_file_writer.hpp"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace orlo::linux_backend {
namespace {

// Opens the file beside the target, lets `write` fill it and renames it into place; the
// partial file is removed when anything fails.
std::optional<std::string> writeWhole(const std::filesystem::path& file,
                                      const std::function<bool(QSaveFile&)>& write) {
    // A path ending in a slash, such as "out/", has no filename and stops here.
    if (file.empty() || !file.has_filename()) return "no file name was given";
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return out.errorString().toStdString();
    if (!write(out)) {
        // Read before cancelWriting, which sets an error text of its own.
        const std::string problem = out.errorString().toStdString();
        out.cancelWriting();
        return problem.empty() || problem == "Unknown error" ? "the file could not be written"
                                                             : problem;
    }
    if (!out.commit()) return out.errorString().toStdString();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> QSaveFileWriter::writeText(const std::filesystem::path& file,
                                                      std::string_view text) {
    return writeWhole(file, [text](QSaveFile& out) {
        // A short write counts as failure; empty text gives 0 == 0 and saves an empty file.
        return out.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    });
}

std::optional<std::string> QSaveFileWriter::writePng(const std::filesystem::path& file,
                                                     const Image& image) {
    // QImage cannot check the buffer's length: stride 40 and height 10 need 400 bytes.
    if (image.empty() ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height))
        return "there is no picture to save";
    // Wraps the pixels without copying, so `image` must outlive the view; the stride allows padded
    // rows.
    const QImage view(image.pixels.data(), image.width, image.height,
                      static_cast<qsizetype>(image.stride), QImage::Format_RGBA8888);
    return writeWhole(file, [&view](QSaveFile& out) { return view.save(&out, "PNG"); });
}

}  // namespace orlo::linux_backend
