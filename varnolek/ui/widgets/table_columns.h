// Table columns that share the width the other columns leave.
#pragma once

#include <QList>

class QTableWidget;

namespace varnolek::ui::widgets {

// `columns` of `table` take the width the others leave, like stretched ones, but never narrower
// than a readable name: on a small screen the table scrolls inside itself instead. Lasts as long
// as the table.
void share_free_width(QTableWidget* table, QList<int> columns);

}  // namespace varnolek::ui::widgets
