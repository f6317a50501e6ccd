// The rows of a long list for a table view: each row's record id and shown texts, handed in as a
// worker reads them and sorted by the header as the texts read (counts by their value). The view
// knows every row held from the start, so that its scroll bar covers the whole list, and asks for
// the texts of the rows in view only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnolek::ui::widgets {

struct ListColumn {
    QString header;
    bool centred = false;
    bool count = false;  // sorted by its value, not its text
};

// One row: its record's id (the first column, hidden by the list pages) and the texts of the
// other columns in order.
struct ListRow {
    std::int64_t id = 0;
    QStringList cells;
    QColor mark;  // the text colour of the marked column; invalid for the table's own
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // `columns` after the id column; `marked_column` (counted with the id column as 0) shows
    // each row's mark, -1 for none.
    ListModel(std::vector<ListColumn> columns, int marked_column, QObject* parent = nullptr);

    // A new load: the rows go, the sort the user chose stays.
    void begin_load();
    // Rows of the load in their stored order; they reach the view at once.
    void add_rows(std::vector<ListRow> rows);
    // The load is whole: the rows are sorted as the header asks.
    void end_load();
    bool loading() const { return _loading; }

    // Every row held.
    int row_total() const { return static_cast<int>(_rows.size()); }
    std::optional<std::int64_t> id_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable: rows of equal texts keep their order. A column below 0 keeps the stored order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString text(const ListRow& row, int column) const;
    void apply_sort();

    std::vector<ListColumn> _columns;
    int _marked_column;
    std::vector<ListRow> _rows;
    bool _loading = false;
    int _sort_column = -1;
    Qt::SortOrder _sort_order = Qt::AscendingOrder;
};

}  // namespace varnolek::ui::widgets
