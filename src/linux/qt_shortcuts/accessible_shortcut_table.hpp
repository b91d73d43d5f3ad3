#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

#include <map>

namespace orlo::linux_backend {

class ShortcutTable;

// The shortcut table as screen readers see it over AT-SPI: a table with the column headers
// "Name" and "Hotkey", a row header naming each row's command, and cells of which the
// "Hotkey" ones are push buttons named "OCR Window: ⌃⌥⇧W" that can be pressed. Qt's own
// table accessibility does not show the buttons drawn in cells, hence this one.
//
// The children are numbered as Qt's table views number them in their focus and selection
// events: a grid of (rows + 1) by (columns + 1) with the corner first, then the column
// headers, then each row's header and cells.
class AccessibleShortcutTable final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit AccessibleShortcutTable(ShortcutTable* table);
    ~AccessibleShortcutTable() override;

    // What QAccessible::installFactory takes: the interface of a ShortcutTable, else nothing.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The child index of a cell, row and column counting from 0 (-1 for the header row or
    // the header column).
    int indexOf(int row, int column) const;

  private:
    ShortcutTable* table() const;
    void forgetChildren();

    // Children made so far, by index; each registered with Qt, which gives it its AT-SPI path.
    mutable std::map<int, QAccessible::Id> children_;
};

}  // namespace orlo::linux_backend
