// The frame the list pages share: header, search line, a read-only table of whole rows with a
// hidden id column, read on a worker and shown as it comes, the row actions greyed by selection
// and right, guarded slots, and the reload and report after a committed change.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/ui/background_job.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/list_model.h"

#include <QHeaderView>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QTableView>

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
class QShowEvent;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
class Session;
}

namespace varnolek::ui::pages {

struct SearchRow;

// The base of a list page: the database and the signed-in user, and the widgets every list has.
// A page reads its list the first time it is shown, and again on its own reloads.
class ListPage : public QWidget {
public:
    // Rebuilds the list (and what it depends on) as the filters and the search stand; the rows are
    // read on a worker. Reports nothing itself: a failed read says so when it ends.
    virtual void refresh_data() = 0;

    // Returns once the list being read is whole; a list never read yet is read first. For a caller
    // that needs the rows at once.
    void wait_for_list();

protected:
    ListPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent);

    void showEvent(QShowEvent* event) override;

    // Adds the search line (see make_search_row) to `layout` and keeps its widgets.
    void _add_search_row(QVBoxLayout* layout, const QString& placeholder);
    // The id of the selected row, or no value.
    std::optional<std::int64_t> _get_selected_id() const;

    // Hands one row of the list to the view, in the list's order.
    using AddRow = std::function<void(widgets::ListRow)>;
    // Reads the rows and returns the counts line.
    using ReadList = std::function<QString(db::Session&, const AddRow&)>;
    // Empties the list and reads it again on a worker, in a unit of work of its own: the rows reach
    // the view in parts as they are read, and the counts line says "…" until all are in. A newer
    // read replaces one still running. A failure is shown under `_load_failure_prefix`, or after a
    // commit as the warning that the list could not be refreshed; the rows read so far stay.
    void _load_list(ReadList read);
    // The reload after a committed change (see _load_list).
    void _reload_after_commit();
    // The row actions as the selection and the user's right allow.
    virtual void _on_selection_changed() = 0;

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    QPushButton* _add_btn = nullptr;
    QLineEdit* _search_input = nullptr;
    QPushButton* _search_btn = nullptr;
    QPushButton* _refresh_btn = nullptr;
    widgets::ListModel* _model = nullptr;
    QTableView* _table = nullptr;
    QPushButton* _view_btn = nullptr;
    QPushButton* _edit_btn = nullptr;
    QPushButton* _delete_btn = nullptr;
    QLabel* _stats_label = nullptr;
    QString _load_failure_prefix;

private:
    BackgroundJob _list_job{this};
    bool _list_read = false;
    bool _reloading_after_commit = false;
    QString _whole_counts;  // the counts line of the last list read whole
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

// The list itself over `model`: whole rows, one selected at a time, not editable, sortable by the
// header (the stored order until the user sorts), the first column the hidden record id; Tab leaves
// it and Enter opens a row as a double-click does. `modes` gives every column's resize mode,
// `widths` the columns' starting widths.
QTableView* make_list_table(widgets::ListModel* model, const std::vector<QHeaderView::ResizeMode>& modes,
                            std::initializer_list<std::pair<int, int>> widths);

// A button of the row actions, 38 pixels high.
QPushButton* make_action_button(const QString& text, const char* member);

// The counts line under the list, plain text in grey.
QLabel* make_stats_label();

// The action buttons, a stretch and the counts line.
QHBoxLayout* make_action_row(std::initializer_list<QPushButton*> buttons, QLabel* stats_label);

// The id in the hidden first column of the selected row, or no value.
std::optional<std::int64_t> selected_id(const QTableView* table);

// Greys `readers` while no row is selected, and `writers` also for a user who may not write; a
// greyed button says why in its tool tip (`pick_reason` for a missing selection).
void gate_row_actions(const QTableView* table, const db::models::User& user,
                      std::initializer_list<QPushButton*> readers, std::initializer_list<QPushButton*> writers,
                      const QString& pick_reason);

// Greys `buttons` for a user who may not write, saying why; the services refuse such a user anyway.
void gate_write_buttons(const db::models::User& user, std::initializer_list<QPushButton*> buttons);

// The text, or "-" for none.
QString or_dash(const std::optional<QString>& text);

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
