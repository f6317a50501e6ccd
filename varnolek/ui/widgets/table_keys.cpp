#include "varnolek/ui/widgets/table_keys.h"

#include <QTableWidget>

namespace varnolek::ui::widgets {

void pass_tab_on(QAbstractItemView* view) { view->setTabKeyNavigation(false); }

void chain_cell_widgets(QTableWidget* table, int column, QWidget* next) {
    QWidget* previous = table;
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget* cell = table->cellWidget(row, column);
        if (!cell || cell->focusPolicy() == Qt::NoFocus) continue;
        QWidget::setTabOrder(previous, cell);
        previous = cell;
    }
    if (next) QWidget::setTabOrder(previous, next);
}

}  // namespace varnolek::ui::widgets
