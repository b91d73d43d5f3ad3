/*
 * Presents the shortcut table to assistive technology as a grid of child objects made on demand.
 * AccessibleShortcutTable turns a row and column into a child index and back, makes a cell object
 * on first request and keeps its Qt ID in children_, so an index yields the same object until the
 * table's structure changes. A cell stores only the table and its place, asks the table for text,
 * state and geometry when queried, and reaches its header cells through the table's interface.
 * Pressing a button cell goes to ShortcutTable::press.
 */
#include "linux/qt_shortcuts/accessible_shortcut_table.hpp"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "linux/qt_shortcuts/shortcut_table.hpp"

namespace orlo::linux_backend {
namespace {

// One child of the table: the corner, a header or a cell.
class AccessibleShortcutCell final : public QAccessibleInterface,
                                     public QAccessibleTableCellInterface,
                                     public QAccessibleActionInterface {
  public:
    // row -1: a column header; column -1: a row header; both: the corner.
    AccessibleShortcutCell(ShortcutTable* table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    // The pointer clears itself when the table is destroyed, and a cell may be queried after its
    // row is gone. An index of -1 passes, so column headers are valid even in a table without
    // rows.
    bool isValid() const override {
        return table_ && row_ < table_->rowCount() && column_ < table_->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(table_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    // Only names are given. The row header and the name cell share one text, the item in the name
    // column; a cell in another column takes its button's name from the table.
    QString text(QAccessible::Text type) const override {
        if (!isValid() || type != QAccessible::Name || (row_ < 0 && column_ < 0)) return {};
        if (row_ < 0) return table_->horizontalHeaderItem(column_)->text();
        if (column_ < 0 || column_ == ShortcutTable::kNameColumn) {
            const QTableWidgetItem* name = table_->item(row_, ShortcutTable::kNameColumn);
            return name ? name->text() : QString();
        }
        return table_->buttonName(row_);
    }

    QAccessible::Role role() const override {
        // The corner is tested first, as it would also pass for a column header.
        if (row_ < 0 && column_ < 0) return QAccessible::Pane;
        if (row_ < 0) return QAccessible::ColumnHeader;
        if (column_ < 0) return QAccessible::RowHeader;
        return isButton() ? QAccessible::Button : QAccessible::Cell;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // A scrolled-out cell has its rectangle beyond the viewport, so overlap decides whether it
        // shows. The hidden row header has an empty rectangle and so counts as invisible.
        const QRect shown = rect();
        const QRect viewport(table_->viewport()->mapToGlobal(QPoint(0, 0)),
                             table_->viewport()->size());
        if (!table_->isVisible() || shown.isEmpty() || !shown.intersects(viewport))
            state.invisible = true;
        // Headers have no model index, so they carry no focus or selection.
        if (row_ < 0 || column_ < 0) return state;
        const QModelIndex index = table_->model()->index(row_, column_);
        state.focusable = true;
        state.selectable = true;
        state.selected = table_->selectionModel()->isSelected(index);
        // The focus itself stays with the table widget; the current cell stands for it only while
        // the table has it.
        state.focused = table_->hasFocus() && table_->currentIndex() == index;
        state.active = state.focused;
        return state;
    }

    QRect rect() const override {
        if (!isValid()) return {};
        if (row_ < 0 && column_ < 0) return {};
        if (row_ < 0) {
            const QHeaderView* header = table_->horizontalHeader();
            return QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(column_), 0)),
                         QSize(header->sectionSize(column_), header->height()));
        }
        if (column_ < 0) return {};  // the row header is hidden
        const QRect cell = table_->visualRect(table_->model()->index(row_, column_));
        return QRect(table_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    // Headers offer no cell interface, which is why indexOfChild has to search for them. Only
    // button cells offer actions.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && row_ >= 0 && column_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && isButton())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return state().selected; }
    // In a table of two columns, the header of column 1 is child 0 * 3 + 1 + 1 = 2, made now if
    // nobody asked for it before.
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return {tableInterface()->child(tableInterface()->indexOf(-1, column_))};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return {tableInterface()->child(tableInterface()->indexOf(row_, -1))};
    }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {pressAction()}; }
    // A client may still hold a cell whose row is gone, so validity is checked before the press.
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) table_->press(row_);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == pressAction() ? QStringList{"Space"} : QStringList{};
    }

  private:
    bool isButton() const { return row_ >= 0 && column_ == ShortcutTable::kHotkeyColumn; }
    // The cast is unchecked: it relies on AccessibleShortcutTable::factory having made the
    // interface of the table.
    AccessibleShortcutTable* tableInterface() const {
        return static_cast<AccessibleShortcutTable*>(parent());
    }

    QPointer<ShortcutTable> table_;
    const int row_;
    const int column_;
};

}  // namespace

AccessibleShortcutTable::AccessibleShortcutTable(ShortcutTable* table)
    : QAccessibleWidget(table, QAccessible::Table) {}

// The cells are registered with Qt on their own and would stay there after the table's interface
// is gone.
AccessibleShortcutTable::~AccessibleShortcutTable() {
    forgetChildren();
}

// The object's real type decides, not the class name; null lets Qt try other factories.
QAccessibleInterface* AccessibleShortcutTable::factory(const QString&, QObject* object) {
    auto* table = dynamic_cast<ShortcutTable*>(object);
    return table ? new AccessibleShortcutTable(table) : nullptr;
}

ShortcutTable* AccessibleShortcutTable::table() const {
    return static_cast<ShortcutTable*>(widget());
}

void* AccessibleShortcutTable::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The extra row and column hold the headers. With two columns, row 0 and column 1 give 1 * 3 + 1 +
// 1 = 5, while the corner at (-1, -1) gives 0.
int AccessibleShortcutTable::indexOf(int row, int column) const {
    return (row + 1) * (columnCount() + 1) + column + 1;
}

int AccessibleShortcutTable::childCount() const {
    return (rowCount() + 1) * (columnCount() + 1);
}

// Undoes indexOf: with two columns, index 5 gives row 5 / 3 - 1 = 0 and column 5 % 3 - 1 = 1. Once
// registered, the cell belongs to Qt, and only its ID is kept here.
QAccessibleInterface* AccessibleShortcutTable::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto known = children_.find(index); known != children_.end())
        return QAccessible::accessibleInterface(known->second);
    const int perRow = columnCount() + 1;
    auto* cell = new AccessibleShortcutCell(table(), index / perRow - 1, index % perRow - 1);
    children_[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

int AccessibleShortcutTable::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    // The const_cast is needed because tableCellInterface is not a const method. The result is
    // null for headers and the corner.
    const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    if (cell) return indexOf(cell->rowIndex(), cell->columnIndex());
    for (const auto& [index, id] : children_) {
        if (QAccessible::accessibleInterface(id) == child) return index;
    }
    return -1;
}

QAccessibleInterface* AccessibleShortcutTable::childAt(int x, int y) const {
    // indexAt expects viewport coordinates; a point below the last row finds no cell.
    const QPoint inViewport = table()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = table()->indexAt(inViewport);
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* AccessibleShortcutTable::focusChild() const {
    const QModelIndex current = table()->currentIndex();
    return table()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column())
                                                    : nullptr;
}

// Refuses -1, so headers are reached through child and not from here.
QAccessibleInterface* AccessibleShortcutTable::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return child(indexOf(row, column));
}

int AccessibleShortcutTable::columnCount() const {
    return table()->columnCount();
}

int AccessibleShortcutTable::rowCount() const {
    return table()->rowCount();
}

int AccessibleShortcutTable::selectedCellCount() const {
    return static_cast<int>(table()->selectionModel()->selectedIndexes().size());
}

int AccessibleShortcutTable::selectedRowCount() const {
    return static_cast<int>(selectedRows().size());
}

QString AccessibleShortcutTable::columnDescription(int column) const {
    const QTableWidgetItem* header = table()->horizontalHeaderItem(column);
    return header ? header->text() : QString();
}

QString AccessibleShortcutTable::rowDescription(int row) const {
    const QTableWidgetItem* name = table()->item(row, ShortcutTable::kNameColumn);
    return name ? name->text() : QString();
}

QList<QAccessibleInterface*> AccessibleShortcutTable::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : table()->selectionModel()->selectedIndexes())
        cells << cellAt(index.row(), index.column());
    return cells;
}

// A row with two selected cells is listed once, at the place where its first cell is met.
QList<int> AccessibleShortcutTable::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : table()->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) rows << index.row();
    }
    return rows;
}

bool AccessibleShortcutTable::isRowSelected(int row) const {
    return selectedRows().contains(row);
}

// Moves the current cell, and with it the place the keyboard acts on, instead of only marking the
// row. A row outside the table changes nothing.
bool AccessibleShortcutTable::selectRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    table()->setCurrentCell(row, ShortcutTable::kHotkeyColumn);
    return true;
}

// Clears the whole selection, not only this row's; the current cell stays where it is.
bool AccessibleShortcutTable::unselectRow(int row) {
    if (!isRowSelected(row)) return false;
    table()->clearSelection();
    return true;
}

// DataChanged keeps the cells, since they read their text from the table when asked.
void AccessibleShortcutTable::modelChange(QAccessibleTableModelChangeEvent* event) {
    // Rows came or went: the cells' places changed, so they are made anew when asked for.
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) forgetChildren();
}

// Deleting by ID also takes the cell out of Qt's registry. The map is emptied so that child makes
// new cells instead of looking up dead IDs.
void AccessibleShortcutTable::forgetChildren() {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
}

}  // namespace orlo::linux_backend
