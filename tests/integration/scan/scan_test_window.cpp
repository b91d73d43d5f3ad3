// A window with known content for the scan tests: two lines of large text and one icon-only
// button that has the keyboard focus, or an empty white window with --blank. Undecorated, so
// that the window manager's title bar adds no text of its own. Prints the place of each
// part within the window ("<name> x y width height"), then "ready" once the window is shown.
//
// With --application it shows a typical 1280x800 application window instead (menu bar,
// toolbar, a list, paragraphs, a form and icon buttons at desktop font sizes), for timing.
//
// Usage: orlo_scan_test_window TITLE [--blank | --application]

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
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

// A mail program's main window, filled with ordinary widgets.
void fillApplication(QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    auto* menu = new QHBoxLayout;
    for (const char* title : {"File", "Edit", "View", "Message", "Tools", "Help"})
        menu->addWidget(new QLabel(title));
    menu->addStretch();
    column->addLayout(menu);
    auto* tools = new QHBoxLayout;
    for (const char* title : {"Get Messages", "Write", "Reply", "Forward", "Delete"})
        tools->addWidget(new QPushButton(title));
    for (int i = 0; i < 3; ++i) {
        auto* icon = new QPushButton;
        icon->setIcon(starIcon());
        icon->setIconSize(QSize(24, 24));
        tools->addWidget(icon);
    }
    tools->addStretch();
    column->addLayout(tools);
    auto* body = new QHBoxLayout;
    auto* folders = new QListWidget;
    for (const char* folder : {"Inbox", "Drafts", "Sent", "Archive", "Junk", "Trash"})
        folders->addItem(folder);
    folders->setMaximumWidth(220);
    body->addWidget(folders);
    auto* reading = new QVBoxLayout;
    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel("Search:"));
    form->addWidget(new QLineEdit("quarterly report"));
    form->addWidget(new QCheckBox("Only unread"));
    reading->addLayout(form);
    const char* paragraph =
        "Dear team, the quarterly report is attached to this message. Please read the\n"
        "summary on the first page before our meeting on Thursday at ten o'clock. The\n"
        "figures for the second half of the year look better than we expected, and the\n"
        "new office opens in March. Send me your questions by Wednesday evening.\n\n"
        "Best regards,\nMaria";
    auto* text = new QLabel(paragraph);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    reading->addWidget(text, 1);
    auto* answer = new QHBoxLayout;
    answer->addStretch();
    answer->addWidget(new QPushButton("Cancel"));
    answer->addWidget(new QPushButton("Send"));
    reading->addLayout(answer);
    body->addLayout(reading, 1);
    column->addLayout(body, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("OrloScanWindow");
    const QString title = argc > 1 ? QString::fromUtf8(argv[1]) : QString("Orlo Scan Test");
    const bool blank = argc > 2 && std::strcmp(argv[2], "--blank") == 0;
    const bool typical = argc > 2 && std::strcmp(argv[2], "--application") == 0;

    QWidget window;
    window.setWindowTitle(title);
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(typical ? QSize(1280, 800) : QSize(800, 360));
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
    if (blank || typical) {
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
    if (typical) fillApplication(window);
    window.move(typical ? 0 : 120, typical ? 0 : 100);
    window.show();
    if (!blank && !typical) button.setFocus();
    // Once the window manager had time to map and place it.
    QTimer::singleShot(200, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return application.exec();
}
