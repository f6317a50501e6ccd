/*
 * Fits item views for keyboard use: Tab leaves the view, Enter acts as a double-click, and widgets
 * inside table cells get a place in the Tab order. The Enter handling is an event filter owned by
 * the view, while the chain of cell widgets covers just the rows present at the call.
 */
#include "varnolek/ui/widgets/table_keys.h"

#include "varnolek/ui/widgets/tab_order.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableWidget>

namespace varnolek::ui::widgets {

namespace {

class EnterOpensRow : public QObject {
public:
    explicit EnterOpensRow(QAbstractItemView* view) : QObject(view), _view(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _view || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Enter on the number pad carries KeypadModifier, so that one is let through; with Shift,
        // Ctrl or Alt the key is left to the view.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const QModelIndex current = _view->currentIndex();
        if (!current.isValid()) return false;
        // A current cell that is already selected changes nothing, so a selection of several rows
        // survives Enter.
        if (QItemSelectionModel* selection = _view->selectionModel(); !selection->isSelected(current)) {
            const auto rows = _view->selectionBehavior() == QAbstractItemView::SelectRows ? QItemSelectionModel::Rows
                                                                                           : QItemSelectionModel::NoUpdate;
            selection->select(current, QItemSelectionModel::ClearAndSelect | rows);
        }
        Q_EMIT _view->doubleClicked(current);
        return true;
    }

private:
    QAbstractItemView* _view;
};

}  // namespace

void pass_tab_on(QAbstractItemView* view) { view->setTabKeyNavigation(false); }

void open_rows_by_enter(QAbstractItemView* view) { new EnterOpensRow(view); }

// Each stop is placed right after `previous`, which then moves on to it: two rows with a button in
// columns 3 and 4 give table, row 0's two, row 1's two, then `next`. A cell without a widget adds
// no stop.
void chain_cell_widgets(QTableWidget* table, std::initializer_list<int> columns, QWidget* next) {
    QWidget* previous = table;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (const int column : columns) {
            for (QWidget* stop : tab_stops_in(table->cellWidget(row, column))) {
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
    if (next) QWidget::setTabOrder(previous, next);
}

void chain_cell_widgets(QTableWidget* table, int column, QWidget* next) { chain_cell_widgets(table, {column}, next); }

}  // namespace varnolek::ui::widgets
