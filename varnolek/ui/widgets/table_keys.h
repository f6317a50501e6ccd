// Tables that a keyboard user gets into and out of with Tab, as out of any other control.
#pragma once

#include <initializer_list>

class QAbstractItemView;
class QTableWidget;
class QWidget;

namespace varnolek::ui::widgets {

// Tab and Shift+Tab leave `view` for the next and the previous control instead of walking its
// cells round and round; the arrow keys move inside it.
void pass_tab_on(QAbstractItemView* view);

// Enter on a row of `view` does what a double-click on it does: the row becomes the selected one
// and the view's doubleClicked is emitted for its current cell. Any view and model will do.
void open_rows_by_enter(QAbstractItemView* view);

// Puts the widgets in the cells of `columns` of `table` (a row's buttons, say; a cell's own
// controls when it holds a box of them) into the Tab order right after the table, row by row, and
// `next` after them. Call it whenever the rows change: the widgets of new rows would otherwise
// come last of the whole window.
void chain_cell_widgets(QTableWidget* table, std::initializer_list<int> columns, QWidget* next);
void chain_cell_widgets(QTableWidget* table, int column, QWidget* next);

}  // namespace varnolek::ui::widgets
