#include "linux/qt_dialogs/qt_dialogs.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "linux/qt_dialogs/x11_active_window.hpp"
#include "linux/qt_dialogs/x11_uncovered_area.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;

// How long the windows beneath may take to draw where an alert was, and how long they must
// then stay still; a picture taken sooner could show the alert or half of what lies beneath.
constexpr auto kRedrawLimit = 400ms;
constexpr auto kRedrawQuiet = 40ms;

// An alert's dialog that starts watching the screen area it covers just before it hides.
class AlertDialog final : public QDialog {
  public:
    void done(int result) override {
        if (isVisible() && !uncovered_) uncovered_ = std::make_unique<X11UncoveredArea>(winId());
        QDialog::done(result);
    }

    // Returns once the alert is off the screen, so that a capture right after cannot show it.
    void waitUntilGone() {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (isVisible()) {
            uncovered_ = std::make_unique<X11UncoveredArea>(winId());
            hide();
        }
        if (x11 && x11->connection()) {
            // The unmap may still sit in Qt's buffer; the reply proves the server has done it.
            xcb_connection_t* connection = x11->connection();
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        if (uncovered_) uncovered_->waitUntilRedrawn(kRedrawQuiet, kRedrawLimit);
        uncovered_.reset();
    }

  private:
    std::unique_ptr<X11UncoveredArea> uncovered_;
};

QStyle::StandardPixmap iconFor(AlertStyle style) {
    switch (style) {
        case AlertStyle::warning:
            return QStyle::SP_MessageBoxWarning;
        case AlertStyle::critical:
            return QStyle::SP_MessageBoxCritical;
        case AlertStyle::informational:
            break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// Fills the field with its text, selected, the first time its window becomes active.
class FillWhenActive final : public QObject {
  public:
    FillWhenActive(QLineEdit* field, QString text) : field_(field), text_(std::move(text)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (field_ && event->type() == QEvent::WindowActivate) {
            field_->setText(text_);
            field_->selectAll();
            field_ = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }
    // The field's text, or the text it was to be given when its window never became active.
    QString text(const QLineEdit& field) const { return field_ ? text_ : field.text(); }

  private:
    QLineEdit* field_;
    QString text_;
};

bool isOurs(std::uint32_t window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window) return true;
    }
    return false;
}

}  // namespace

void QtDialogs::notePreviousWindow() {
    if (const auto active = X11ActiveWindow::current(); active && !isOurs(*active))
        previousWindow_ = active;
}

AlertResponse QtDialogs::runAlert(const AlertSpec& alert) {
    notePreviousWindow();

    AlertDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(alert.message));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setAccessibleName(QString::fromStdString(alert.message));
    dialog.setAccessibleDescription(QString::fromStdString(alert.informativeText));

    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(iconFor(alert.style)).pixmap(iconSize));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* message = new QLabel(QString::fromStdString(alert.message));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    texts->addWidget(message);
    if (!alert.informativeText.empty()) {
        auto* informative = new QLabel(QString::fromStdString(alert.informativeText));
        informative->setWordWrap(true);
        texts->addWidget(informative);
    }
    QLineEdit* field = nullptr;
    if (alert.textField) {
        field = new QLineEdit;
        field->setPlaceholderText(QString::fromStdString(alert.textField->placeholder));
        field->setFixedSize(static_cast<int>(alert.textField->width),
                            static_cast<int>(alert.textField->height));
        field->setAccessibleName(QString::fromStdString(alert.message));
        message->setBuddy(field);
        texts->addWidget(field);
    }
    top->addLayout(texts);
    layout->addLayout(top);

    // The buttons stay in the order given: the first answers 1000 and is the default.
    int answer = kFirstButton;
    std::vector<QPushButton*> buttons;
    auto* row = new QHBoxLayout;
    row->addStretch();
    const std::vector<std::string> titles =
        alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(titles[i]));
        const int code = kFirstButton + static_cast<int>(i);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, code] {
            answer = code;
            dialog.done(QDialog::Accepted);
        });
        row->addWidget(button);
        buttons.push_back(button);
    }
    layout->addLayout(row);
    buttons.front()->setDefault(true);
    buttons.front()->setAutoDefault(true);

    // Escape and the window's close button choose nothing: taking a button for them would
    // pick the last model or window of a list the user only wanted to leave.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&answer] { answer = kAlertCancelled; });

    // The focus is placed before the window shows, so that its activation reports the window
    // and then the focused control. The field gets its text, selected, only once the window
    // is active: earlier, the screen reader reads the text before the title.
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    else
        buttons.front()->setFocus(Qt::OtherFocusReason);
    FillWhenActive fillWhenActive(
        field, field ? QString::fromStdString(alert.textField->text) : QString());
    if (field) dialog.installEventFilter(&fillWhenActive);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
    dialog.waitUntilGone();
    return AlertResponse{answer, field ? fillWhenActive.text(*field).toStdString() : std::string()};
}

std::optional<std::filesystem::path> QtDialogs::runSaveDialog(const SaveDialogSpec& spec) {
    notePreviousWindow();
    QFileDialog dialog(nullptr, QString::fromStdString(spec.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!spec.title.empty()) dialog.setAccessibleName(QString::fromStdString(spec.title));
    if (!spec.message.empty())
        dialog.setAccessibleDescription(QString::fromStdString(spec.message));
    if (!spec.extension.empty()) {
        const QString extension = QString::fromStdString(spec.extension);
        dialog.setNameFilter(QString::fromStdString(spec.fileTypeName) + " (*." + extension + ")");
        dialog.setDefaultSuffix(extension);
    }
    // A known place to start from, not wherever Orlo was started.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    if (!spec.defaultName.empty()) dialog.selectFile(QString::fromStdString(spec.defaultName));
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    dialog.hide();
    const QStringList files = dialog.selectedFiles();
    if (!confirmed || files.isEmpty()) return std::nullopt;
    return std::filesystem::path(files.front().toStdString());
}

void QtDialogs::returnFocus() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow()) widget->hide();
    }
    if (previousWindow_) X11ActiveWindow::activate(*previousWindow_);
    previousWindow_.reset();
}

}  // namespace orlo::linux_backend
