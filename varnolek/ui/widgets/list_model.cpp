/*
 * Holds the rows of a list in memory and serves them to a Qt view, taking them in batches and
 * sorting them in place. A load runs begin_load, then add_rows for each batch, then end_load; a
 * sort asked for in between is only remembered, and end_load applies it. Sorting reorders _rows
 * itself, so a row number holds only until the next sort or load, and id_at turns it into a record
 * id.
 */
#include "varnolek/ui/widgets/list_model.h"

#include <algorithm>
#include <numeric>

namespace varnolek::ui::widgets {

ListModel::ListModel(std::vector<ListColumn> columns, int marked_column, QObject* parent)
    : QAbstractTableModel(parent), _columns(std::move(columns)), _marked_column(marked_column) {
    // Column 0 is the id, so the caller's first column becomes column 1 and reads cells[0]; the
    // last flag makes ids sort as numbers.
    _columns.insert(_columns.begin(), ListColumn{QStringLiteral("ID"), false, true});
}

void ListModel::begin_load() {
    beginResetModel();
    _rows.clear();
    _loading = true;
    endResetModel();
}

void ListModel::add_rows(std::vector<ListRow> rows) {
    // An empty batch would give beginInsertRows a last row before its first, which Qt does not
    // allow.
    if (rows.empty()) return;
    const int first = row_total();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    if (_rows.empty())
        _rows = std::move(rows);
    else
        _rows.insert(_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void ListModel::end_load() {
    _loading = false;
    if (_sort_column >= 0) apply_sort();
}

std::optional<std::int64_t> ListModel::id_at(int row) const {
    if (row < 0 || row >= row_total()) return std::nullopt;
    return _rows[static_cast<std::size_t>(row)].id;
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : row_total(); }

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QString ListModel::text(const ListRow& row, int column) const {
    if (column == 0) return QString::number(row.id);
    // value() returns an empty string past the end, so a row with too few cells shows blanks.
    return row.cells.value(column - 1);
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= row_total() || index.column() >= columnCount()) return {};
    const ListRow& row = _rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::TextAlignmentRole:
        if (_columns[static_cast<std::size_t>(index.column())].centred) return int(Qt::AlignCenter);
        return {};
    case Qt::ForegroundRole:
        if (index.column() == _marked_column && row.mark.isValid()) return row.mark;
        return {};
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return _columns[static_cast<std::size_t>(section)].header;
}

void ListModel::sort(int column, Qt::SortOrder order) {
    _sort_column = column < columnCount() ? column : -1;
    _sort_order = order;
    // A load still coming in is sorted once it is whole.
    if (!_loading && _sort_column >= 0) apply_sort();
}

void ListModel::apply_sort() {
    const int column = _sort_column;
    const bool by_value = _columns[static_cast<std::size_t>(column)].count;
    std::vector<std::size_t> order(_rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<QString> keys;
    std::vector<qlonglong> values;
    if (by_value) {
        values.reserve(_rows.size());
        // A text that is not a whole number converts to 0 and sorts among the zeros.
        for (const ListRow& row : _rows) values.push_back(column == 0 ? row.id : text(row, column).toLongLong());
    } else {
        keys.reserve(_rows.size());
        for (const ListRow& row : _rows) keys.push_back(text(row, column));
    }
    const bool descending = _sort_order == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the operands instead of reversing the result, so equal rows keep their
        // order in both directions.
        if (by_value) return descending ? values[b] < values[a] : values[a] < values[b];
        return descending ? QString::compare(keys[b], keys[a]) < 0 : QString::compare(keys[a], keys[b]) < 0;
    });

    // Sent before any row moves: views may save their selection as persistent indexes in answer to
    // it, so the index list is read only afterwards.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> new_row(_rows.size());
    // Inverts the order into old row to new row: ids 30, 10, 20 ascending give order {1, 2, 0} and
    // new_row {2, 0, 1}, so a selection on row 0 moves to row 2.
    for (std::size_t i = 0; i < order.size(); ++i) new_row[order[i]] = static_cast<int>(i);
    std::vector<ListRow> sorted;
    sorted.reserve(_rows.size());
    for (const std::size_t i : order) sorted.push_back(std::move(_rows[i]));
    _rows = std::move(sorted);
    // The selection follows its row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << createIndex(new_row[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace varnolek::ui::widgets
