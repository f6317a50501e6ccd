// Table columns that fit the table's view: no column pushes another out of sight, long texts are
// shortened with "…" and shown whole in a tool tip.
#pragma once

#include <vector>

class QAbstractItemView;
class QTableView;

namespace varnolek::ui::widgets {

// How one column takes its width. A width may be a number of pixels, HEADER (the width of the
// column's header text) or CONTENT (the widest of its texts, the header's included).
struct ColumnWidth {
    static constexpr int HEADER = -1;
    static constexpr int CONTENT = -2;

    int column;
    int least = HEADER;    // never narrower
    int wanted = CONTENT;  // wide enough for its texts
    int weight = 0;        // its part of the room left once every column has its wanted width
    bool may_leave = false;  // past the right edge, at its least width, rather than crowd the others
    int floor = 0;         // pixels: when even the least widths do not fit, it comes down to this (shortened)
};

// Keeps the named columns of `table` fitted to its view as the view and the rows change: every
// column gets its wanted width when the room allows, the room left over going by weight; else
// the columns that may leave do (the last one first), and the others come down toward their
// least widths, each the same part of the way. When even the least widths do not fit, the
// columns with a floor come down toward it, sharing the shortfall evenly; only then does the
// table scroll inside itself. Columns not named keep their own width. Lasts as long as the table.
void fit_columns(QTableView* table, std::vector<ColumnWidth> columns);

// A cell whose text is shortened shows the whole text in a tool tip, unless it has one of its own.
void tip_shortened_cells(QAbstractItemView* view);

}  // namespace varnolek::ui::widgets
