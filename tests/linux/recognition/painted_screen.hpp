#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstring>

#include "core/support/geometry.hpp"
#include "core/support/image.hpp"

namespace orlo::testing {

// Qt paints text only with a GUI application; the tests need no display for it.
inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "orlo_linux_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);  // lives as long as the test process
}

// A screen painted for a test: text and control outlines at known places.
class PaintedScreen {
  public:
    PaintedScreen(int width, int height, QColor background) {
        ensureGuiApplication();
        image_ = QImage(width, height, QImage::Format_RGBA8888);
        image_.fill(background);
    }

    // Paints the text with its baseline starting at `origin`; returns the ink's pixel box.
    QRect text(const QString& text, QPoint origin, int pixelSize, QColor colour,
               bool bold = false) {
        QFont font("DejaVu Sans");
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        QPainter painter(&image_);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(origin, text);
        return QFontMetrics(font).tightBoundingRect(text).translated(origin);
    }

    // A button's rounded outline, filled.
    void outline(QRect box, QColor border, QColor fill, int width = 1) {
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, width));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }

    // An icon: a filled circle.
    void icon(QRect box, QColor colour) {
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(box);
    }

    const QImage& qimage() const { return image_; }

    Image image() const {
        Image result = Image::blank(image_.width(), image_.height());
        for (int y = 0; y < image_.height(); ++y)
            std::memcpy(result.pixel(0, y), image_.constScanLine(y), result.stride);
        return result;
    }

    // A normalised box (origin lower left) in this screen's pixels (origin top left).
    QRectF pixels(const Rect& box) const {
        const double w = image_.width();
        const double h = image_.height();
        return {box.x * w, (1 - box.y - box.height) * h, box.width * w, box.height * h};
    }

  private:
    QImage image_;
};

// True when every edge of the two boxes lies within `tolerance` pixels of the other's.
inline bool closeTo(const QRectF& found, const QRect& expected, double tolerance) {
    const QRectF e(expected);
    return std::abs(found.left() - e.left()) <= tolerance &&
           std::abs(found.top() - e.top()) <= tolerance &&
           std::abs(found.right() - e.right()) <= tolerance &&
           std::abs(found.bottom() - e.bottom()) <= tolerance;
}

}  // namespace orlo::testing
