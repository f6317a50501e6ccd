/*
 * Runs the read cycle of the list pages and builds the widgets they share. The first show, or
 * wait_for_list, calls the page's refresh_data, through which _load_list empties the model and
 * starts a job. The worker only reads rows and posts steps; the model and the labels are touched
 * on the page's thread. _model and _stats_label must therefore be set before the first read. The
 * free functions build widgets without a parent, so a page has to put them into its own layout.
 */
#include "varnolek/ui/pages/list_page.h"

#include "varnolek/db/session.h"
#include "varnolek/services/service_base.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/page_title.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/logger.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace varnolek::ui::pages {

// The session object is kept by pointer and must outlive the page; the user is copied, so later
// changes to the caller's object are not seen here.
ListPage::ListPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {}

void ListPage::_add_search_row(QVBoxLayout* layout, const QString& placeholder) {
    const SearchRow search = make_search_row(placeholder);
    _search_input = search.input;
    _search_btn = search.search_btn;
    _refresh_btn = search.refresh_btn;
    layout->addLayout(search.layout);
}

std::optional<std::int64_t> ListPage::_get_selected_id() const { return selected_id(_table); }

void ListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only _load_list sets _list_read. If refresh_data throws before reaching it, the next show
    // tries again; a read that fails on the worker is not repeated by showing the page.
    if (!_list_read) guard_slot(this, _load_failure_prefix, [this] { refresh_data(); });
}

void ListPage::wait_for_list() {
    if (!_list_read) refresh_data();
    _list_job.wait();
}

void ListPage::_reload_after_commit() {
    _reloading_after_commit = true;
    // Clears the flag even when refresh_data throws, so a later ordinary reload is not reported as
    // one after a commit.
    const auto reset = qScopeGuard([this] { _reloading_after_commit = false; });
    refresh_data();
}

namespace {

// The first part is handed over as soon as a screenful is read; later parts are larger, so that
// the view takes in a long list in few steps.
constexpr std::size_t FIRST_PART = 200;
constexpr std::size_t PART = 4000;

}  // namespace

void ListPage::_load_list(ReadList read) {
    _list_read = true;
    _model->begin_load();
    // The emptied list has no selected row left, so the row actions are set again at once.
    _on_selection_changed();
    _stats_label->setText(widgets::FIGURE_PENDING);
    // Copied now because _reload_after_commit clears the flag as soon as refresh_data returns,
    // while the read may still be running.
    const bool after_commit = _reloading_after_commit;
    db::DatabaseSession* database = _db_session;
    widgets::ListModel* model = _model;
    _list_job.start(
        // `this` only travels to the steps, which run on the page's thread.
        [this, database, read = std::move(read), model](const BackgroundJob::Run& run) {
            // Each posted step shares ownership of its part, and hand_over then starts a new
            // vector, so the worker never writes to rows already handed to the page's thread.
            auto part = std::make_shared<std::vector<widgets::ListRow>>();
            bool first = true;
            const auto hand_over = [&] {
                if (part->empty()) return;
                run.post([model, part] { model->add_rows(std::move(*part)); });
                part = std::make_shared<std::vector<widgets::ListRow>>();
                first = false;
            };
            const QString counts = database->get_session([&](db::Session& s) {
                return read(s, [&](widgets::ListRow row) {
                    // Checked for every row, so a read that has been replaced stops early instead
                    // of running through the whole list.
                    if (!run.current()) throw BackgroundJob::Retired();
                    part->push_back(std::move(row));
                    // With 9000 rows the parts are 200, 4000 and 4000; the remaining 800 go out
                    // with the hand_over after the read.
                    if (part->size() >= (first ? FIRST_PART : PART)) hand_over();
                });
            });
            hand_over();
            // Posted after the last part. The counts are remembered only here, so _whole_counts
            // never describes a list that was read halfway.
            run.post([this, counts] {
                _model->end_load();
                _whole_counts = counts;
                _stats_label->setText(counts);
            });
        },
        [this, after_commit](const std::exception_ptr& error) {
            // On success the last posted step has already closed the load and set the counts.
            if (!error) return;
            _model->end_load();
            // The counts of the last whole list stay.
            _stats_label->setText(_whole_counts);
            const QString reason = error_text(error);
            // The change is already stored here, so the message speaks of the list and not of a
            // failed save.
            if (after_commit) {
                LOG_ERROR(QStringLiteral("List reload after a commit failed: ") + reason);
                prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Liste yenilenemedi: ") + reason);
            } else {
                report_exception(this, _load_failure_prefix, error);
            }
        });
}

QVBoxLayout* make_page_layout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    return layout;
}

QHBoxLayout* make_page_header(const QString& title, std::initializer_list<QPushButton*> buttons) {
    auto* header = new QHBoxLayout();
    header->addWidget(make_page_title(title));
    header->addStretch();
    for (QPushButton* button : buttons) header->addWidget(button);
    return header;
}

QPushButton* make_tall_button(const QString& text, const char* member, int min_width) {
    auto* button = tag_member(new QPushButton(text), member);
    button->setMinimumWidth(min_width);
    button->setMinimumHeight(40);
    return button;
}

SearchRow make_search_row(const QString& placeholder) {
    SearchRow row{};
    row.layout = new QHBoxLayout();
    row.input = tag_member(new QLineEdit(), "_search_input");
    row.input->setPlaceholderText(placeholder);
    row.input->setMinimumHeight(40);
    row.input->setClearButtonEnabled(true);
    row.input->setMaxLength(services::MAX_SEARCH_LENGTH);
    // The stretch of 1 gives the input all the spare width; the buttons keep theirs.
    row.layout->addWidget(row.input, 1);
    row.search_btn = make_tall_button(QStringLiteral("Ara"), "_search_btn", 80);
    row.layout->addWidget(row.search_btn);
    row.refresh_btn = make_tall_button(QStringLiteral("Yenile"), "_refresh_btn", 80);
    // Coloured by the style sheet's tone, which also greys it out while it is disabled.
    row.refresh_btn->setProperty("tone", QStringLiteral("neutral"));
    row.layout->addWidget(row.refresh_btn);
    return row;
}

QTableView* make_list_table(widgets::ListModel* model, const std::vector<QHeaderView::ResizeMode>& modes,
                            std::initializer_list<std::pair<int, int>> widths) {
    auto* table = tag_member(new QTableView(), "_table");
    table->setObjectName(QStringLiteral("dataTable"));
    // Comes before the column settings below: the header has no sections until a model is set, and
    // `modes` may not have more entries than the model has columns.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    QHeaderView* columns = table->horizontalHeader();
    // No column sorts the list until the user asks: it comes in its stored order.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, which is why the indicator
    // is cleared first.
    table->setSortingEnabled(true);
    for (std::size_t c = 0; c < modes.size(); ++c) columns->setSectionResizeMode(static_cast<int>(c), modes[c]);
    for (const auto& [column, width] : widths) table->setColumnWidth(column, width);
    table->setColumnHidden(0, true);
    // From the keyboard: Tab goes on to the row actions, Enter opens the row as a double-click does.
    widgets::pass_tab_on(table);
    widgets::open_rows_by_enter(table);
    return table;
}

QPushButton* make_action_button(const QString& text, const char* member) {
    auto* button = tag_member(new QPushButton(text), member);
    button->setMinimumHeight(38);
    return button;
}

QLabel* make_stats_label() {
    auto* label = tag_member(new QLabel(), "_stats_label");
    // Keeps Qt from reading markup into the text, which the default format would guess at.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    return label;
}

QHBoxLayout* make_action_row(std::initializer_list<QPushButton*> buttons, QLabel* stats_label) {
    auto* actions = new QHBoxLayout();
    for (QPushButton* button : buttons) actions->addWidget(button);
    actions->addStretch();
    actions->addWidget(stats_label);
    return actions;
}

// Reads the id back from the display text of column 0: "42" gives 42, while empty or non-numeric
// text gives no value.
std::optional<std::int64_t> selected_id(const QTableView* table) {
    const QModelIndexList selected = table->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) return std::nullopt;
    bool ok = false;
    const std::int64_t id = selected.first().data().toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

void gate_row_actions(const QTableView* table, const db::models::User& user,
                      std::initializer_list<QPushButton*> readers, std::initializer_list<QPushButton*> writers,
                      const QString& pick_reason) {
    const bool has_selection = table->selectionModel()->hasSelection();
    // Without the right to write, picking a row would not help, so that reason wins even when
    // nothing is selected. With a row selected, such a user gets the readers enabled and the
    // writers greyed.
    const QString why_not = user.can_write() ? pick_reason : services::NO_WRITE_RIGHT;
    for (QPushButton* button : readers) enable_with_reason(button, has_selection, pick_reason);
    for (QPushButton* button : writers) enable_with_reason(button, has_selection && user.can_write(), why_not);
}

void gate_write_buttons(const db::models::User& user, std::initializer_list<QPushButton*> buttons) {
    // Leaves the buttons untouched for a user who may write; nothing is enabled here.
    if (user.can_write()) return;
    for (QPushButton* button : buttons) enable_with_reason(button, false, services::NO_WRITE_RIGHT);
}

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

void run_record_dialog(QWidget* page, QDialog& dialog, const std::function<void()>& reload) {
    if (dialog.exec() == QDialog::Accepted) reload_after_commit(page, reload);
}

void commit_and_report(QWidget* page, const QString& failure_prefix, const std::function<void()>& commit,
                       const QString& success_text, const std::function<void()>& reload) {
    // The reload runs outside this guard, so its failure is not shown under `failure_prefix` as if
    // the commit had failed.
    if (guard_slot(page, failure_prefix, commit)) report_committed(page, success_text, reload);
}

}  // namespace varnolek::ui::pages
