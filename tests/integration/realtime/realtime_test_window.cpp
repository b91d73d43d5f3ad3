// A window whose text changes while it is watched, for the real-time OCR test and benchmark:
// large text, one word a line (as the scan tests' window, which reads reliably), replaced by
// each line read from standard input. Prints
// "window <id>" once shown and "shown <text>" once each new text is painted. Undecorated, so
// that the window manager's title bar adds no text of its own.
//
// Usage: orlo_realtime_test_window FIRST_TEXT

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Orlo Realtime Window");
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet("background: white; color: black;");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(40, 40, 40, 40);
    // One word a line.
    const auto stacked = [](const std::string& text) {
        return QString::fromStdString(text).split(' ', Qt::SkipEmptyParts).join('\n');
    };
    auto* label = new QLabel(stacked(argc > 1 ? argv[1] : ""));
    QFont font = label->font();
    font.setPixelSize(56);
    label->setFont(font);
    layout->addWidget(label);
    window.setGeometry(150, 100, 700, 420);
    window.show();
    std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            label->setText(stacked(text));
            label->repaint();
            std::printf("shown %s\n", text.c_str());
            std::fflush(stdout);
        }
    });
    return application.exec();
}
