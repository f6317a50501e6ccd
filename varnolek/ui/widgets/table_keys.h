// Tables that a keyboard user gets into and out of with Tab, as out of any other control.
#pragma once

class QAbstractItemView;
class QTableWidget;
class QWidget;

namespace varnolek::ui::widgets {

// Tab and Shift+Tab leave `view` for the next and the previous control instead of walking its
// cells round and round; the arrow keys move inside it.
void pass_tab_on(QAbstractItemView* view);

// Puts the widgets in the cells of `column` of `table` (a row's button, say) into the Tab order
// right after the table, top to bottom, and `next` after them. Call it whenever the rows change:
// the widgets of new rows would otherwise come last of the whole window.
void chain_cell_widgets(QTableWidget* table, int column, QWidget* next);

}  // namespace varnolek::ui::widgets
