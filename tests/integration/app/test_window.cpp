// A window of known text for the end-to-end test: Orlo scans it, and it reports every key
// and mouse click that reaches it on standard output, so the test can tell which keys Orlo
// held and that a click Orlo watched still arrived.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Prints each key press it receives.
class KeyReportingWindow final : public QWidget {
  protected:
    void keyPressEvent(QKeyEvent* event) override {
        std::printf("key %u modifiers %u\n", event->nativeScanCode(),
                    static_cast<unsigned>(event->modifiers().toInt()));
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent* event) override {
        std::printf("click %d\n", static_cast<int>(event->button()));
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    KeyReportingWindow window;
    window.setWindowTitle("Orlo Test Window");
    // No frame, so that the scan sees only these two lines.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet("background: white; color: black;");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setSpacing(60);
    for (const char* text : {"Harbour", "Garden"}) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setPixelSize(56);
        label->setFont(font);
        layout->addWidget(label);
    }
    window.setGeometry(200, 150, 700, 400);
    window.show();
    std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return application.exec();
}
