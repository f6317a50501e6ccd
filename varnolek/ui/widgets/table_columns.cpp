#include "varnolek/ui/widgets/table_columns.h"

#include "varnolek/ui/program_style.h"
#include "varnolek/ui/text.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QObject>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace varnolek::ui::widgets {

namespace {

class ColumnFitting : public QObject {
public:
    ColumnFitting(QTableView* table, std::vector<ColumnWidth> columns)
        : QObject(table), _table(table), _viewport(table->viewport()), _columns(std::move(columns)) {
        table->horizontalHeader()->setStretchLastSection(false);
        _viewport->installEventFilter(this);
        // Rows come in one cell at a time: fit once they are all there.
        _later.setSingleShot(true);
        _later.setInterval(0);
        connect(&_later, &QTimer::timeout, this, [this] { fit(); });
        QAbstractItemModel* model = table->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _later.start(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _later.start(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { _later.start(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { _later.start(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _later.start(); });
        // A column that is not fitted, widened or narrowed by hand, changes the room of the others.
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
            if (!named(column)) _later.start();
        });
        fit();
    }

    // Compares with the view kept from the start: while the table is destroyed, its viewport
    // still sends events, and the table may no longer be asked anything.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _viewport && event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    bool named(int column) const {
        return std::any_of(_columns.begin(), _columns.end(), [column](const ColumnWidth& c) { return c.column == column; });
    }

    int measure(int column, int width) const {
        if (width == ColumnWidth::HEADER) {
            // Without the room of a sort arrow: a column that is not sorted by shows none.
            return whole_header_width(_table->horizontalHeader(), column);
        }
        if (width == ColumnWidth::CONTENT) {
            _table->resizeColumnToContents(column);
            return _table->columnWidth(column);
        }
        return width;
    }

    void fit() {
        _later.stop();
        struct Fit {
            const ColumnWidth* rule;
            int least;
            int wanted;
            int width = 0;
            bool left = false;  // lies past the right edge
        };
        std::vector<Fit> fits;
        for (const ColumnWidth& c : _columns) {
            const int least = measure(c.column, c.least);
            fits.push_back({&c, least, std::max(least, measure(c.column, c.wanted))});
        }
        int room = _table->viewport()->width();
        for (int column = 0; column < _table->model()->columnCount(); ++column)
            if (!named(column) && !_table->isColumnHidden(column)) room -= _table->columnWidth(column);
        const auto sum = [&](int Fit::*what) {
            int total = 0;
            for (const Fit& f : fits)
                if (!f.left) total += f.*what;
            return total;
        };
        // The columns that may leave go, the last first, while the others' wanted widths do not fit.
        for (auto it = fits.rbegin(); it != fits.rend() && sum(&Fit::wanted) > room; ++it)
            if (it->rule->may_leave) it->left = true;
        // Short of even the least widths: the columns with a floor give way, evenly, down to it.
        for (int short_by = sum(&Fit::least) - room; short_by > 0;) {
            std::vector<Fit*> yielding;
            for (Fit& f : fits)
                if (!f.left && f.rule->floor > 0 && f.least > f.rule->floor) yielding.push_back(&f);
            if (yielding.empty()) break;
            const int share = std::max(1, short_by / static_cast<int>(yielding.size()));
            for (Fit* f : yielding) {
                const int given = std::min({share, short_by, f->least - f->rule->floor});
                f->least -= given;
                short_by -= given;
            }
        }

        if (sum(&Fit::wanted) <= room) {
            int extra = room - sum(&Fit::wanted);
            int weights = 0;
            for (const Fit& f : fits)
                if (!f.left) weights += f.rule->weight;
            Fit* last_weighted = nullptr;
            for (Fit& f : fits) {
                f.width = f.left ? f.least : f.wanted;
                if (!f.left && weights > 0 && f.rule->weight > 0) {
                    f.width += extra * f.rule->weight / weights;
                    last_weighted = &f;
                }
            }
            // What rounding kept goes to the last weighted column, so that the row ends at the edge.
            if (last_weighted) {
                int given = 0;
                for (const Fit& f : fits)
                    if (!f.left && f.rule->weight > 0) given += extra * f.rule->weight / weights;
                last_weighted->width += extra - given;
            }
        } else {
            // Short of room: each column gets the same part of the way from its least width to
            // its wanted one.
            const int extra = room - sum(&Fit::least);
            const int way = sum(&Fit::wanted) - sum(&Fit::least);
            int given = 0;
            Fit* last = nullptr;
            for (Fit& f : fits) {
                f.width = f.least;
                if (f.left || extra <= 0) continue;
                const int more = static_cast<int>(static_cast<qint64>(extra) * (f.wanted - f.least) / way);
                f.width += more;
                given += more;
                if (f.wanted > f.least) last = &f;
            }
            if (last && extra > 0) last->width += extra - given;
        }
        for (const Fit& f : fits) _table->setColumnWidth(f.rule->column, f.width);
    }

    QTableView* _table;
    QObject* _viewport;
    std::vector<ColumnWidth> _columns;
    QTimer _later;
};

class ShortenedCellTips : public QObject {
public:
    explicit ShortenedCellTips(QAbstractItemView* view) : QObject(view), _view(view), _viewport(view->viewport()) {
        _viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _viewport || event->type() != QEvent::ToolTip) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = _view->indexAt(help->pos());
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty()) return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = _view->visualRect(index);
        // The item's own text margins, as the style draws them.
        const int margins = 2 * (_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, _view) + 1);
        QFont font = _view->font();
        if (const QVariant own = index.data(Qt::FontRole); own.isValid()) font = own.value<QFont>();
        if (QFontMetrics(font).horizontalAdvance(text) + margins <= cell.width()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), plain_tooltip(text), _view->viewport(), cell);
        return true;
    }

private:
    QAbstractItemView* _view;
    QObject* _viewport;
};

}  // namespace

void fit_columns(QTableView* table, std::vector<ColumnWidth> columns) { new ColumnFitting(table, std::move(columns)); }

void tip_shortened_cells(QAbstractItemView* view) { new ShortenedCellTips(view); }

}  // namespace varnolek::ui::widgets
