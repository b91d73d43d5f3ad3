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

#include "linux/desktop/qt_menus.hpp"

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

// Before Orlo has installed its menu, and after it is gone, the tray can only quit.
TrayMenu quitOnly() {
    MenuItem quit;
    quit.title = kQuit;
    quit.action = 0;
    quit.keyEquivalent = 'q';
    return TrayMenu{[quit] { return MenuTree{quit}; },
                    [](MenuActionId) { QCoreApplication::quit(); }};
}

}  // namespace

TrayIcon::TrayIcon(Logger& logger)
    : logger_(logger),
      source_(quitOnly()),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(badge())) {
    rebuild();
    // Built afresh at every opening, so that the check marks show the stored settings.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuild(); });
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) logger_.log(kMenuClicked);
                     });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setMenu(TrayMenu menu) {
    source_ = menu.build ? std::move(menu) : quitOnly();
    rebuild();
}

void TrayIcon::rebuild() {
    menu_->clear();
    // The choice runs once the menu has closed, never inside the menu's own signal.
    auto chosen = source_.chosen;
    fillMenu(*menu_, source_.build(), [chosen](MenuActionId id) {
        QMetaObject::invokeMethod(
            qApp, [chosen, id] { chosen(id); }, Qt::QueuedConnection);
    });
}

void TrayIcon::setTitle(const char* title) {
    icon_->setToolTip(title);
    menu_->setTitle(title);
    menu_->setAccessibleName(title);
    icon_->show();
}

}  // namespace orlo::linux_backend
