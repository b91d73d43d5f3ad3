// Puts texts on the X11 clipboard through the backend and reads back what the clipboard then
// offers: exactly the text, and nothing but plain text.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <string>

#include "linux/clipboard/qt_clipboard.hpp"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    orlo::linux_backend::QtClipboard clipboard;
    int failures = 0;
    auto check = [&](const std::string& text) {
        clipboard.setText(text);
        application.processEvents();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        const std::string read = data ? data->text().toStdString() : std::string();
        const bool onlyText = data && !data->hasHtml() && !data->hasImage();
        if (read != text || !onlyText) {
            std::fprintf(stderr, "clipboard holds \"%s\" instead of \"%s\"\n", read.c_str(),
                         text.c_str());
            ++failures;
        }
    };
    check("First answer");
    check("Second answer\nwith \"quotes\", \u00e9 and a line feed");
    check("");
    std::printf("%s\n", failures == 0 ? "clipboard ok" : "clipboard FAILED");
    return failures == 0 ? 0 : 1;
}
