/*
 * Shows the shortcut list in a small window and, while recording, turns key presses into reports
 * for the caller. QtShortcutsWindow makes one ShortcutsWidget on the first show and reuses it
 * afterwards. Presses and deletions in the table, as well as recorded keys, go out through the
 * ShortcutsWindowEvents given to show; the widget keeps only a pointer to it, so it must stay
 * alive while the widget can report. Hiding ends the recording and reports closed, and closing
 * also hands the focus back to the window noted at opening.
 */
#include "linux/qt_shortcuts/qt_shortcuts_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <optional>

#include "linux/qt_dialogs/x11_active_window.hpp"
#include "linux/qt_shortcuts/recorded_key.hpp"
#include "linux/qt_shortcuts/shortcut_table.hpp"

namespace orlo::linux_backend {
namespace {

constexpr const char* kTitle = "Customize Shortcuts";
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// internalWinId does not create a native window for a widget that has none, as winId would.
bool isOurs(std::uint32_t window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window) return true;
    }
    return false;
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

// The top-level window holding the table; while recording, it takes every key press.
// A main window, which screen readers present as a frame with its title.
class ShortcutsWidget final : public QMainWindow {
  public:
    ShortcutsWidget() {
        setWindowTitle(kTitle);
        // CustomizeWindowHint turns off the default decorations, so only the title and the close
        // button are asked for.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(kWidth, kHeight);
        table_ = new ShortcutTable;
        setCentralWidget(table_);
        table_->onPress = [this](int row) {
            if (events_) events_->reassignRequested(static_cast<std::size_t>(row));
        };
        table_->onDelete = [this](int row) {
            if (events_) events_->deleteRequested(static_cast<std::size_t>(row));
        };
        // At the bottom left of the screen, where it stays between openings.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            move(available.left(), available.bottom() - kHeight);
        }
    }
    // Once the base destructor runs, this class's hideEvent is no longer reached, so the keyboard
    // grab and the filter are undone here.
    ~ShortcutsWidget() override { setRecording(false); }

    ShortcutTable* table() const { return table_; }
    void reportTo(ShortcutsWindowEvents& events) { events_ = &events; }

    // Notes the window the user came from, unless it is one of Orlo's.
    void noteCameFrom() {
        // When the active window is ours, the earlier note stays, so showing the window again
        // while it is in use keeps the way back.
        if (const auto active = X11ActiveWindow::current(); active && !isOurs(*active))
            cameFrom_ = active;
    }

    void setRecording(bool recording) {
        // Grab and filter must be set and undone in pairs, and hideEvent and the destructor also
        // end a recording that may already be over.
        if (recording == recording_) return;
        recording_ = recording;
        if (recording) {
            qApp->installEventFilter(this);
            // Every key press, Alt+Tab included, comes here until the recording ends.
            grabKeyboard();
        } else {
            releaseKeyboard();
            qApp->removeEventFilter(this);
        }
    }

  protected:
    // The filter sits on the application, so it sees keys before their receivers do. Escape is
    // therefore recorded during a recording and closes the window only outside one.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!recording_) return QMainWindow::eventFilter(watched, event);
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                event->accept();  // no shortcut takes the press from the recording
                return true;
            case QEvent::KeyRelease:
                return true;
            case QEvent::KeyPress:
                record(*static_cast<QKeyEvent*>(event));
                return true;
            default:
                return QMainWindow::eventFilter(watched, event);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QMainWindow::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        QMainWindow::closeEvent(event);
        // Hidden before the other window is activated, so that hideEvent has released the keyboard
        // and reported the closing by then.
        hide();
        if (cameFrom_) X11ActiveWindow::activate(*cameFrom_);
        cameFrom_.reset();
    }

    void hideEvent(QHideEvent* event) override {
        QMainWindow::hideEvent(event);
        setRecording(false);
        if (events_) events_->closed();
    }

  private:
    void record(const QKeyEvent& key) {
        // A key held down counts once; its repeats are swallowed by the filter without a report.
        if (key.isAutoRepeat() || !events_) return;
        // On X11 these are the server's own keycode and modifier mask; keycodes end at 255 and fit
        // a byte.
        const auto keycode = static_cast<std::uint8_t>(key.nativeScanCode());
        const auto state = static_cast<std::uint16_t>(key.nativeModifiers());
        xcb_connection_t* connection = qtConnection();
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            connection ? xcb_key_symbols_alloc(connection) : nullptr, &xcb_key_symbols_free);
        auto keysymAt = [&](int level) -> std::uint32_t {
            return symbols ? xcb_key_symbols_get_keysym(symbols.get(), keycode, level) : 0;
        };
        // A modifier pressed alone is not reported, so the recording goes on until another key
        // comes.
        if (isModifierKeysym(keysymAt(0)) || isModifierKeysym(key.nativeVirtualKey())) return;
        // What the key types with Shift when Shift is held; Caps Lock and the other modifiers
        // change nothing.
        std::uint32_t keysym = keysymAt((state & XCB_MOD_MASK_SHIFT) ? 1 : 0);
        // A key without a shifted symbol falls back to its plain one, and a keysym without a label
        // to Qt's name for the key.
        if (keysym == 0) keysym = keysymAt(0);
        std::string label = keyLabelForKeysym(keysym);
        if (label.empty())
            label = QKeySequence(key.key()).toString(QKeySequence::NativeText).toStdString();
        ShortcutsWindowEvents& events = *events_;
        if (const auto recorded = recordedKeyEvent(keycode, state, label))
            events.keyRecorded(*recorded);
        else
            events.unnamedKeyRecorded(label);
    }

    ShortcutTable* table_;
    ShortcutsWindowEvents* events_ = nullptr;
    bool recording_ = false;
    std::optional<std::uint32_t> cameFrom_;
};

// The constructor and destructor are defined here because widget_ can only be destroyed where
// ShortcutsWidget is a complete type.
QtShortcutsWindow::QtShortcutsWindow() = default;

QtShortcutsWindow::~QtShortcutsWindow() = default;

// The window the user came from is noted before show can make this one active, and the rows are
// set before a cell is chosen. Only the first opening picks a cell; later ones leave the choice to
// setRows.
void QtShortcutsWindow::show(const std::vector<ShortcutRow>& rows, ShortcutsWindowEvents& events) {
    const bool first = !widget_;
    if (first) widget_ = std::make_unique<ShortcutsWidget>();
    widget_->reportTo(events);
    widget_->noteCameFrom();
    setRows(rows);
    ShortcutTable* table = widget_->table();
    if (first && table->rowCount() > 0) table->setCurrentCell(0, ShortcutTable::kHotkeyColumn);
    table->setFocus(Qt::OtherFocusReason);
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void QtShortcutsWindow::setRows(const std::vector<ShortcutRow>& rows) {
    if (!widget_) return;
    ShortcutTable* table = widget_->table();
    // The place is read before the rows are replaced. With three rows and the last one current,
    // deleting it leaves a count of 2 and current 2, so row 1 is chosen. Without a current cell
    // the column is -1, which becomes 0.
    const int current = table->currentRow();
    const int column = std::max(table->currentColumn(), 0);
    table->setRows(rows);
    // A deleted last row leaves the place on the row above.
    const int count = table->rowCount();
    if (count > 0 && current >= count) table->setCurrentCell(count - 1, column);
}

void QtShortcutsWindow::setRecording(bool recording) {
    if (widget_) widget_->setRecording(recording);
}

bool QtShortcutsWindow::shown() const {
    return widget_ && widget_->isVisible();
}

QWidget* QtShortcutsWindow::window() const {
    return widget_.get();
}

ShortcutTable* QtShortcutsWindow::table() const {
    return widget_ ? widget_->table() : nullptr;
}

}  // namespace orlo::linux_backend
