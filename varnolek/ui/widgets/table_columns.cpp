#include "varnolek/ui/widgets/table_columns.h"

#include <QEvent>
#include <QObject>
#include <QTableWidget>

#include <algorithm>

namespace varnolek::ui::widgets {

namespace {

class FreeWidthSharing : public QObject {
public:
    FreeWidthSharing(QTableWidget* table, QList<int> columns)
        : QObject(table), _table(table), _columns(std::move(columns)) {
        table->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == _table->viewport()) share();
        return false;
    }

private:
    void share() {
        int taken = 0;
        for (int c = 0; c < _table->columnCount(); ++c)
            if (!_columns.contains(c)) taken += _table->columnWidth(c);
        const int free = _table->viewport()->width() - taken;
        const int each = std::max(MIN_NAME_COLUMN, free / int(_columns.size()));
        for (int c : _columns) _table->setColumnWidth(c, each);
    }

    static constexpr int MIN_NAME_COLUMN = 150;
    QTableWidget* _table;
    QList<int> _columns;
};

}  // namespace

void share_free_width(QTableWidget* table, QList<int> columns) { new FreeWidthSharing(table, std::move(columns)); }

}  // namespace varnolek::ui::widgets
