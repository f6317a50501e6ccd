// The frame the list pages share: header, search line, a read-only table of whole rows with a
// hidden id column, the row actions greyed by selection and right, guarded slots, and the
// reload and report after a committed change.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/ui/slot_guard.h"

#include <QHeaderView>
#include <QWidget>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::pages {

struct SearchRow;

// The base of a list page: the database and the signed-in user, and the widgets every list has.
class ListPage : public QWidget {
public:
    // Rebuilds the list (and what it depends on) as the filters and the search stand. Reports nothing itself.
    virtual void refresh_data() = 0;

protected:
    ListPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent);

    // Adds the search line (see make_search_row) to `layout` and keeps its widgets.
    void _add_search_row(QVBoxLayout* layout, const QString& placeholder);
    // The id of the selected row, or no value.
    std::optional<std::int64_t> _get_selected_id() const;

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    QPushButton* _add_btn = nullptr;
    QLineEdit* _search_input = nullptr;
    QPushButton* _search_btn = nullptr;
    QPushButton* _refresh_btn = nullptr;
    QTableWidget* _table = nullptr;
    QPushButton* _view_btn = nullptr;
    QPushButton* _edit_btn = nullptr;
    QPushButton* _delete_btn = nullptr;
    QLabel* _stats_label = nullptr;
};

// The page's own layout, with the margins and spacing every list page has.
QVBoxLayout* make_page_layout(QWidget* page);

// The title on the left, then `buttons` on the right.
QHBoxLayout* make_page_header(const QString& title, std::initializer_list<QPushButton*> buttons);

// A button of the header or the search line, 40 pixels high and at least `min_width` wide.
QPushButton* make_tall_button(const QString& text, const char* member, int min_width);

// The search line: the input (at most as long as a search the services take), "Ara" and a grey
// "Yenile", tagged as _search_input, _search_btn and _refresh_btn.
struct SearchRow {
    QHBoxLayout* layout;
    QLineEdit* input;
    QPushButton* search_btn;
    QPushButton* refresh_btn;
};
SearchRow make_search_row(const QString& placeholder);

// The list itself: whole rows, one selected at a time, not editable, sortable, the first column the
// hidden record id; Tab leaves it and Enter opens a row as a double-click does. `modes` gives every
// column's resize mode, `widths` the columns' starting widths.
QTableWidget* make_list_table(const QStringList& headers, const std::vector<QHeaderView::ResizeMode>& modes,
                              std::initializer_list<std::pair<int, int>> widths);

// A button of the row actions, 38 pixels high.
QPushButton* make_action_button(const QString& text, const char* member);

// The counts line under the list, plain text in grey.
QLabel* make_stats_label();

// The action buttons, a stretch and the counts line.
QHBoxLayout* make_action_row(std::initializer_list<QPushButton*> buttons, QLabel* stats_label);

// The id in the hidden first column of the selected row, or no value.
std::optional<std::int64_t> selected_id(const QTableWidget* table);

// Greys `readers` while no row is selected, and `writers` also for a user who may not write; a
// greyed button says why in its tool tip (`pick_reason` for a missing selection).
void gate_row_actions(const QTableWidget* table, const db::models::User& user,
                      std::initializer_list<QPushButton*> readers, std::initializer_list<QPushButton*> writers,
                      const QString& pick_reason);

// Greys `buttons` for a user who may not write, saying why; the services refuse such a user anyway.
void gate_write_buttons(const db::models::User& user, std::initializer_list<QPushButton*> buttons);

// A cell in the middle of its column.
QTableWidgetItem* centred(const QString& text);

// The text, or "-" for none.
QString or_dash(const std::optional<QString>& text);

// Switches the table's sorting back on however a load ends, so that a failed load does not leave
// the user's header clicks dead.
class SortingOff {
public:
    explicit SortingOff(QTableWidget* table) : _table(table) { _table->setSortingEnabled(false); }
    ~SortingOff() { _table->setSortingEnabled(true); }
    SortingOff(const SortingOff&) = delete;
    SortingOff& operator=(const SortingOff&) = delete;

private:
    QTableWidget* _table;
};

// Puts `rows` into the emptied table with `add_row(row_index, row)`: all rows at once, and the
// cells put in without one change signal each, so that the view repaints once at the end (sorting
// comes back after, with its own layout change). Call it with sorting off.
template <class Row, class AddRow>
void fill_rows(QTableWidget* table, const std::vector<Row>& rows, AddRow add_row) {
    table->setRowCount(static_cast<int>(rows.size()));
    {
        const QSignalBlocker quiet(table->model());
        for (std::size_t i = 0; i < rows.size(); ++i) add_row(static_cast<int>(i), rows[i]);
    }
    table->viewport()->update();
}

// A slot that runs `handler` of `page` as a catch boundary: a failure the page does not report
// itself ends in a box with `prefix`, and the page stays usable.
template <class Page>
auto guarded(Page* page, const QString& prefix, void (Page::*handler)()) {
    return [page, prefix, handler] { guard_slot(page, prefix, [&] { (page->*handler)(); }); };
}

// Runs a record dialog; when it ends accepted (only after its commit), reloads the list, and a
// failed reload is a warning, not a failed save.
void run_record_dialog(QWidget* page, QDialog& dialog, const std::function<void()>& reload);

// Runs `commit` (one unit of work) as a catch boundary with `failure_prefix`; when it went
// through, reloads the list and reports `success_text`, then the reload's failure if any.
void commit_and_report(QWidget* page, const QString& failure_prefix, const std::function<void()>& commit,
                       const QString& success_text, const std::function<void()>& reload);

}  // namespace varnolek::ui::pages
