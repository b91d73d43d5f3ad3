#include "linux/qt_shortcuts/shortcut_table.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include "linux/qt_shortcuts/accessible_shortcut_table.hpp"

namespace orlo::linux_backend {
namespace {

// Draws a hot-key cell as a push button titled with the key label.
class ButtonDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(2, 1, -2, -1);
        button.text = index.data(Qt::DisplayRole).toString();
        button.palette = option.palette;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (option.state & QStyle::State_HasFocus) button.state |= QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
};

}  // namespace

ShortcutTable::ShortcutTable() : QTableWidget(0, 2) {
    // Once for the process; it answers for shortcut tables only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&AccessibleShortcutTable::factory);
        return true;
    }();
    (void)factoryInstalled;
    setHorizontalHeaderLabels({"Name", "Hotkey"});
    // Row numbers say nothing a screen reader does not say itself; the name leads each row.
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->resizeSection(kNameColumn, 220);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the table instead of walking its cells: arrows do that.
    setTabKeyNavigation(false);
    setItemDelegateForColumn(kHotkeyColumn, new ButtonDelegate(this));
    setAccessibleName("Shortcuts");
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kHotkeyColumn) press(row);
    });
    // While a screen reader listens, the base classes' constructors already report changes,
    // and Qt makes its own table interface then (this was no ShortcutTable yet); dropped, so
    // that the next query asks the factory again.
    if (QAccessibleInterface* early = QAccessible::queryAccessibleInterface(this);
        early && !dynamic_cast<AccessibleShortcutTable*>(early)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    }
}

void ShortcutTable::setRows(const std::vector<ShortcutRow>& rows) {
    const int count = static_cast<int>(rows.size());
    setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const ShortcutRow& shown = rows[static_cast<std::size_t>(row)];
        const QString name = QString::fromStdString(shown.name);
        const QString label = QString::fromStdString(shown.keyName);
        for (const auto& [column, text] : {std::pair{kNameColumn, name}, {kHotkeyColumn, label}}) {
            QTableWidgetItem* cell = item(row, column);
            if (!cell) {
                cell = new QTableWidgetItem;
                cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                setItem(row, column, cell);
            }
            if (cell->text() != text) cell->setText(text);
        }
        item(row, kHotkeyColumn)->setData(Qt::AccessibleTextRole, name + ": " + label);
    }
}

QString ShortcutTable::buttonName(int row) const {
    const QTableWidgetItem* cell = item(row, kHotkeyColumn);
    return cell ? cell->data(Qt::AccessibleTextRole).toString() : QString();
}

void ShortcutTable::press(int row) {
    if (row >= 0 && row < rowCount() && onPress) onPress(row);
}

void ShortcutTable::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (current.isValid() && !event->isAutoRepeat()) press(current.row());
            event->accept();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:  // the Mac keyboard's Delete
            if (current.isValid() && selectionModel()->isSelected(current) && onDelete)
                onDelete(current.row());
            event->accept();
            return;
        default:
            QTableWidget::keyPressEvent(event);
    }
}

}  // namespace orlo::linux_backend
