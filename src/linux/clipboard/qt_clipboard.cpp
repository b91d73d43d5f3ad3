#include "linux/clipboard/qt_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace orlo::linux_backend {

void QtClipboard::setText(std::string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // setText replaces every format the clipboard held with the one plain text.
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Clipboard);
}

}  // namespace orlo::linux_backend
