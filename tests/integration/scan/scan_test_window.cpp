// A window with known content for the scan tests: two lines of large text and one icon-only
// button that has the keyboard focus, or an empty white window with --blank. Undecorated, so
// that the window manager's title bar adds no text of its own. Prints the place of each
// part within the window ("<name> x y width height"), then "ready" once the window is shown.
//
// Usage: orlo_scan_test_window TITLE [--blank]

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

void report(const char* name, const QWidget& widget) {
    const QRect place = widget.geometry();
    std::printf("%s %d %d %d %d\n", name, place.x(), place.y(), place.width(), place.height());
}

QPixmap starIcon() {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    const QPointF points[] = {{20, 2},  {25, 15}, {38, 15}, {28, 24}, {32, 38},
                              {20, 30}, {8, 38},  {12, 24}, {2, 15},  {15, 15}};
    painter.drawPolygon(points, 10);
    return pixmap;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("OrloScanWindow");
    const QString title = argc > 1 ? QString::fromUtf8(argv[1]) : QString("Orlo Scan Test");
    const bool blank = argc > 2 && std::strcmp(argv[2], "--blank") == 0;

    QWidget window;
    window.setWindowTitle(title);
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(800, 360);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);

    QFont font("DejaVu Sans");
    font.setPixelSize(36);
    QLabel first("Orlo reads this window", &window);
    QLabel second("Second line here", &window);
    QPushButton button(&window);
    if (blank) {
        first.hide();
        second.hide();
        button.hide();
    } else {
        for (QLabel* label : {&first, &second}) label->setFont(font);
        first.move(40, 40);
        first.adjustSize();
        second.move(40, 140);
        second.adjustSize();
        button.setGeometry(680, 250, 80, 80);
        button.setIcon(starIcon());
        button.setIconSize(QSize(40, 40));
        button.setAccessibleName("Star");
        button.setStyleSheet("QPushButton { border: 4px solid black; background: white; }");
        report("first", first);
        report("second", second);
        report("button", button);
    }
    window.move(120, 100);
    window.show();
    if (!blank) button.setFocus();
    // Once the window manager had time to map and place it.
    QTimer::singleShot(200, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return application.exec();
}
