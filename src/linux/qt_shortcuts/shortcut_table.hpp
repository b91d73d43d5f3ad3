#pragma once

#include <QTableWidget>

#include <functional>
#include <vector>

#include "platform/shortcuts_window.hpp"

namespace orlo::linux_backend {

// The table of the shortcuts window: the column "Name" and the column "Hotkey", whose cells are
// buttons titled with the key label. Return, Enter or Space on a row (or a click on its button)
// presses the row's button; the Delete key deletes the selected row. Screen readers see it
// through AccessibleShortcutTable.
class ShortcutTable final : public QTableWidget {
  public:
    static constexpr int kNameColumn = 0;
    static constexpr int kHotkeyColumn = 1;

    ShortcutTable();

    // Shows the rows, changing the existing ones in place so that the current cell stays.
    void setRows(const std::vector<ShortcutRow>& rows);
    // What the button of the row is called: "OCR Window: ⌃⌥⇧W".
    QString buttonName(int row) const;
    // Presses the row's button, as the keyboard or a click does.
    void press(int row);

    std::function<void(int row)> onPress;
    std::function<void(int row)> onDelete;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orlo::linux_backend
