#include "linux/desktop/tray_icon.hpp"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace orlo::linux_backend {
namespace {

constexpr const char* kQuit = "Quit";
constexpr const char* kMenuClicked = "Menu Clicked";

// The tray shows a picture, never a text: a round badge with the letter O.
QIcon badge() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 60, 60);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "O");
    return QIcon(pixmap);
}

}  // namespace

TrayIcon::TrayIcon(Logger& logger)
    : logger_(logger),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(badge())) {
    QAction* quit = menu_->addAction(kQuit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) logger_.log(kMenuClicked);
                     });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setTitle(const char* title) {
    icon_->setToolTip(title);
    menu_->setTitle(title);
    menu_->setAccessibleName(title);
    icon_->show();
}

}  // namespace orlo::linux_backend
