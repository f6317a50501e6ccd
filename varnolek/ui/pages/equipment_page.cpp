/*
 * Shows the inventory as a filtered, searchable table and carries out the actions on its items.
 * The filters and the search text are gathered into one Selection, which both the list load and
 * the batch label read pass to the equipment service, so the two pick rows by the same rules.
 * Handlers for a single item start from the selected id, and those that write check the user's
 * right before they open anything and reload after a committed change. Construction has a fixed
 * order: widgets, then connections, then the categories.
 */
#include "varnolek/ui/pages/equipment_page.h"

#include "varnolek/ui/pages/list_page.h"
#include "varnolek/db/session.h"
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/progress_job.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/widgets/table_columns.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnolek::ui::pages {

namespace {

using db::models::EquipmentStatus;
using services::EquipmentRow;

// The "Tümü" entry is added without data, so an invalid variant means no category filter. The same
// holds for a combo box with no current entry. Any other entry carries the category's id.
std::optional<std::int64_t> category_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}

// Follows the same convention as category_of. The string returned is the stored status kept as the
// entry's data, not the label the user reads.
std::optional<QString> status_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

}  // namespace

EquipmentPage::EquipmentPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : ListPage(db_session, current_user, parent) {
    // _connect_signals reads this prefix for the load handlers, so it has to be set before that
    // call.
    _load_failure_prefix = QStringLiteral("Ekipman listesi yüklenemedi:");
    _setup_ui();
    _connect_signals();
    // The filter's change signal is already connected here. _load_categories blocks it while
    // refilling, so building the page does not start a list load.
    _load_categories();
}

// Builds the page from top to bottom: header, filters, search row, table, actions. The filter
// entries are added before any signal is connected, so filling them triggers no handler.
void EquipmentPage::_setup_ui() {
    auto* layout = make_page_layout(this);
    _batch_label_btn = make_tall_button(QStringLiteral("Toplu Etiket Bas"), "_batch_label_btn", 140);
    // Colours come from the program's style sheet by tone, so that a disabled button looks disabled.
    _batch_label_btn->setProperty("tone", QStringLiteral("attention"));
    _category_btn = make_tall_button(QStringLiteral("Kategoriler"), "_category_btn", 120);
    _category_btn->setProperty("tone", QStringLiteral("accent"));
    _add_btn = make_tall_button(QStringLiteral("+ Yeni Ekipman"), "_add_btn", 140);
    _add_btn->setObjectName(QStringLiteral("primaryButton"));
    layout->addLayout(make_page_header(QStringLiteral("Envanter Yönetimi"), {_batch_label_btn, _category_btn, _add_btn}));
    layout->addLayout(_create_filters());

    // The search has a line of its own: beside the filters it had barely a hundred pixels at 1024×768.
    _add_search_row(layout, QStringLiteral("Ara: Barkod, seri no, marka, model..."));

    using Mode = QHeaderView::ResizeMode;
    // The order of these headers is the order in which _list_row writes its texts; a column added
    // or moved here has to be added or moved there as well.
    _model = new widgets::ListModel({{QStringLiteral("Barkod"), true},
                                     {QStringLiteral("Kategori"), true},
                                     {QStringLiteral("Marka/Model")},
                                     {QStringLiteral("Seri No"), true},
                                     {QStringLiteral("Konum")},
                                     {QStringLiteral("Durum"), true},
                                     {QStringLiteral("Aksesuar"), true, true}},
                                    6, this);
    // Table columns run one ahead of the headers above: there are seven headers but eight resize
    // modes, because column 0 stands in front of them. Marka/Model, the third header, is therefore
    // column 3, and Konum, the fifth, is column 5. The widths here and the columns given to
    // fit_columns use the table's numbering.
    _table = make_list_table(_model,
                             {Mode::Interactive, Mode::Interactive, Mode::Interactive, Mode::Interactive, Mode::Interactive,
                              Mode::Interactive, Mode::Interactive, Mode::Interactive},
                             {{0, 50}, {1, 130}, {2, 120}, {4, 120}, {6, 80}, {7, 80}});
    // Marka/Model and Konum take the width the others leave by what their texts need, so a long
    // name is not cut beside a short place (at 1024 pixels half each cut the names).
    widgets::fit_columns(_table, {{3, widgets::ColumnWidth::HEADER, widgets::ColumnWidth::CONTENT, 1},
                                  {5, widgets::ColumnWidth::HEADER, widgets::ColumnWidth::CONTENT, 1}});
    layout->addWidget(_table);

    _view_btn = make_action_button(QStringLiteral("Görüntüle"), "_view_btn");
    _edit_btn = make_action_button(QStringLiteral("Düzenle"), "_edit_btn");
    _barcode_btn = make_action_button(QStringLiteral("Barkod Yazdır"), "_barcode_btn");
    _delete_btn = make_action_button(QStringLiteral("Sil"), "_delete_btn");
    // These four act on the selected row and a new table has none, so they start disabled.
    // _on_selection_changed sets them from then on.
    for (QPushButton* b : {_view_btn, _edit_btn, _barcode_btn, _delete_btn}) b->setEnabled(false);
    _barcode_btn->setProperty("tone", QStringLiteral("info"));
    _delete_btn->setProperty("tone", QStringLiteral("danger"));
    // A user who may not change the inventory sees why the writing buttons stay grey.
    gate_write_buttons(_current_user, {_add_btn, _category_btn, _edit_btn, _delete_btn});
    _stats_label = make_stats_label();
    layout->addLayout(make_action_row({_view_btn, _edit_btn, _barcode_btn, _delete_btn}, _stats_label));
}

QHBoxLayout* EquipmentPage::_create_filters() {
    auto* filters = new QHBoxLayout();
    filters->addWidget(new QLabel(QStringLiteral("Kategori:")));
    _category_filter = tag_member(new QComboBox(), "_category_filter");
    _category_filter->setMinimumWidth(150);
    _category_filter->setMinimumHeight(40);
    filters->addWidget(_category_filter);
    filters->addWidget(new QLabel(QStringLiteral("Durum:")));
    _status_filter = tag_member(new QComboBox(), "_status_filter");
    _status_filter->setMinimumWidth(120);
    _status_filter->setMinimumHeight(40);
    _status_filter->addItem(QStringLiteral("Tümü"));
    // The label is for the user and the data is the stored status that goes into the query.
    // _get_status_text repeats these labels for the table, so a new status needs an entry in both
    // places, and one in _status_color if it is to have a colour.
    _status_filter->addItem(QStringLiteral("Aktif"), QString::fromLatin1(EquipmentStatus::AKTIF));
    _status_filter->addItem(QStringLiteral("Arızalı"), QString::fromLatin1(EquipmentStatus::ARIZALI));
    _status_filter->addItem(QStringLiteral("Hurda"), QString::fromLatin1(EquipmentStatus::HURDA));
    _status_filter->addItem(QStringLiteral("Kayıp"), QString::fromLatin1(EquipmentStatus::KAYIP));
    filters->addWidget(_status_filter);
    filters->addStretch();
    return filters;
}

// Needs the finished widgets of _setup_ui. Two prefixes are used: handlers that just reload the
// list report a load failure, the others a failed action.
void EquipmentPage::_connect_signals() {
    // Every handler is a catch boundary: a failure the page does not report itself (a load, a
    // dialog that cannot be built) still ends in a box and leaves the page usable.
    using Page = EquipmentPage;
    const QString failed = QStringLiteral("İşlem başarısız:");
    const QString load_failed = _load_failure_prefix;
    connect(_add_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_add_clicked));
    connect(_category_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_category_clicked));
    connect(_batch_label_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_batch_label_clicked));
    connect(_search_btn, &QPushButton::clicked, this, guarded(this, load_failed, &Page::_on_search));
    connect(_search_input, &QLineEdit::returnPressed, this, guarded(this, load_failed, &Page::_on_search));
    connect(_refresh_btn, &QPushButton::clicked, this, guarded(this, load_failed, &Page::refresh_data));
    connect(_category_filter, &QComboBox::currentIndexChanged, this, guarded(this, load_failed, &Page::_on_filter_changed));
    connect(_status_filter, &QComboBox::currentIndexChanged, this, guarded(this, load_failed, &Page::_on_filter_changed));
    // The selection model belongs to the model the view holds now. Giving the table another model
    // would create a new selection model, and this connection would not follow it.
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Page::_on_selection_changed);
    connect(_table, &QTableView::doubleClicked, this, guarded(this, failed, &Page::_on_view_clicked));
    connect(_view_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_view_clicked));
    connect(_edit_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_edit_clicked));
    connect(_barcode_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_barcode_clicked));
    connect(_delete_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_delete_clicked));
}

// The categories come first because the list load reads the category from the filter. If the
// chosen category has gone, the filter has already fallen back to "Tümü" and the list is read to
// match what it shows.
void EquipmentPage::refresh_data() {
    _load_categories();
    _load_equipment();
}

void EquipmentPage::_load_categories() {
    // The choice is remembered by category id, not by index, because the refill may move it. If id
    // 7 stood at index 3 and a new category now comes before it, findData returns 4 and the same
    // category stays chosen.
    const QVariant chosen = _category_filter->currentData();
    // The blocker is released however the refill ends, so a failed one leaves the filter working.
    const QSignalBlocker blocker(_category_filter);
    _category_filter->clear();
    _category_filter->addItem(QStringLiteral("Tümü"));
    _db_session->get_session([&](db::Session& s) {
        services::CategoryService service(s, _current_user);
        // The id is stored as qlonglong, the type category_of reads back and the one findData
        // compares with the remembered value.
        for (const auto& category : service.get_all()) _category_filter->addItem(category.name, qlonglong(category.id));
    });
    if (chosen.isValid()) {
        const int index = _category_filter->findData(chosen);
        // For a category that no longer exists findData returns -1, and the filter stays on its
        // first entry, "Tümü".
        if (index >= 0) _category_filter->setCurrentIndex(index);
    }
}

// Takes a snapshot of the widgets, so it belongs on the interface thread. The search text is
// trimmed first: "  abc " searches for "abc", and a text of blanks alone counts as no search.
EquipmentPage::Selection EquipmentPage::_selection() const {
    const QString query = _search_input->text().trimmed();
    return {category_of(_category_filter), status_of(_status_filter),
            query.isEmpty() ? std::nullopt : std::optional<QString>(query)};
}

void EquipmentPage::_load_equipment() {
    // The selection is read here, before the work is handed to the worker, and both it and the
    // user are captured by value. The callback then touches neither the page's widgets nor locals
    // that may be gone by the time it runs.
    const Selection selection = _selection();
    const db::models::User user = _current_user;
    _load_list([selection, user](db::Session& s, const AddRow& add) {
        services::EquipmentService service(s, user);
        std::size_t count = 0;
        // Rows are passed on one at a time as they are visited, already turned into display texts.
        // _list_row is static, so calling it from the worker needs nothing from the page.
        service.visit_rows(selection.query, selection.category_id, selection.status, [&](EquipmentRow&& row) {
            ++count;
            add(_list_row(row));
        });
        // The total is the number of rows the selection matched, while the status counts are asked
        // for without the selection. With "Hurda" chosen, 3 matches and 40 active items, the line
        // reads "Toplam: 3 | Aktif: 40". A status missing from the counts is shown as 0.
        const auto counts = service.get_status_counts();
        return QStringLiteral("Toplam: %1 | Aktif: %2").arg(count).arg(counts.value(QString::fromLatin1(EquipmentStatus::AKTIF), 0));
    });
}

// The texts stand in the order of the headers in _setup_ui. An item without a category name shows
// "-" there, and the id goes along with the row so that the actions can find the item again.
widgets::ListRow EquipmentPage::_list_row(const EquipmentRow& equip) {
    const auto& item = equip.equipment;
    return {item.id,
            {item.barcode, equip.category_name.value_or(QStringLiteral("-")), item.display_name(), or_dash(item.seri_no),
             or_dash(item.konum), _get_status_text(item.durum), QString::number(equip.accessory_count)},
            _status_color(item.durum)};
}

QString EquipmentPage::_get_status_text(const QString& status) {
    if (status == QLatin1String(EquipmentStatus::AKTIF)) return QStringLiteral("Aktif");
    if (status == QLatin1String(EquipmentStatus::ARIZALI)) return QStringLiteral("Arızalı");
    if (status == QLatin1String(EquipmentStatus::HURDA)) return QStringLiteral("Hurda");
    if (status == QLatin1String(EquipmentStatus::KAYIP)) return QStringLiteral("Kayıp");
    // A status outside the four known ones is shown as it is stored, so the row still says
    // something.
    return status;
}

QColor EquipmentPage::_status_color(const QString& status) {
    if (status == QLatin1String(EquipmentStatus::AKTIF)) return QColor(Qt::darkGreen);
    if (status == QLatin1String(EquipmentStatus::ARIZALI)) return QColor(Qt::darkYellow);
    if (status == QLatin1String(EquipmentStatus::HURDA)) return QColor(Qt::gray);
    if (status == QLatin1String(EquipmentStatus::KAYIP)) return QColor(Qt::red);
    return {};
}

void EquipmentPage::_on_selection_changed() {
    // Viewing and label printing just read, so they form the first group; editing and deleting
    // change data and form the second.
    gate_row_actions(_table, _current_user, {_view_btn, _barcode_btn}, {_edit_btn, _delete_btn}, QString());
}

void EquipmentPage::_on_filter_changed() { _load_equipment(); }

void EquipmentPage::_on_search() { _load_equipment(); }

bool EquipmentPage::_check_write_right() {
    if (_current_user.can_write()) return true;
    prompts::warning(this, QStringLiteral("Uyarı"), services::NO_WRITE_RIGHT);
    return false;
}

void EquipmentPage::_on_add_clicked() {
    if (!_check_write_right()) return;
    // No id means a new record, and false leaves the dialog editable. _on_view_clicked passes an
    // id with true, _on_edit_clicked an id with false.
    dialogs::EquipmentDialog dialog(*_db_session, _current_user, std::nullopt, false, this);
    run_record_dialog(this, dialog, [this] { _reload_after_commit(); });
}

void EquipmentPage::_on_category_clicked() {
    if (!_check_write_right()) return;
    dialogs::CategoryManagementDialog dialog(*_db_session, _current_user, this);
    // The dialog's result is not looked at: categories may have been saved however it was closed,
    // so the reload below runs in either case.
    dialog.exec();
    // Saves happen inside the dialog, each committed on its own.
    reload_after_commit(this, [this] { _reload_after_commit(); });
}

// Serves both the button and a double click on the table. The dialog is opened read-only, so there
// is no write check and nothing to reload afterwards.
void EquipmentPage::_on_view_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    dialogs::EquipmentDialog dialog(*_db_session, _current_user, *id, true, this);
    dialog.exec();
}

void EquipmentPage::_on_edit_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    // The button is disabled for such a user; a call that reaches here anyway is refused.
    if (!_check_write_right()) return;
    dialogs::EquipmentDialog dialog(*_db_session, _current_user, *id, false, this);
    run_record_dialog(this, dialog, [this] { _reload_after_commit(); });
}

void EquipmentPage::_on_batch_label_clicked() {
    // The rows carry their category names, so the dialog needs no unit of work of its own while it
    // is open: the one that read them ends before it is shown. A long list is read on a worker.
    const Selection selection = _selection();
    // The worker gets the user and the session as locals, as it does the selection, so it reads no
    // members of the page.
    const db::models::User user = _current_user;
    db::DatabaseSession* database = _db_session;
    std::vector<EquipmentRow> rows;
    // The row count of the loaded table is an estimate of the work: the filters or the search text
    // may have changed since that load, and the read uses them as they stand now. An empty table
    // gives 1 instead of 0.
    run_with_progress(this, QStringLiteral("Ekipmanlar okunuyor..."), std::max(1, _model->row_total()),
                      [&](std::atomic<int>& done) {
                          database->get_session([&](db::Session& s) {
                              services::EquipmentService(s, user).visit_rows(
                                  selection.query, selection.category_id, selection.status, [&](EquipmentRow&& row) {
                                      // The vector and the other locals are captured by reference
                                      // and the vector is read right below, which relies on
                                      // run_with_progress returning after the job has ended.
                                      rows.push_back(std::move(row));
                                      ++done;
                                  });
                          });
                      });
    if (rows.empty()) {
        prompts::information(this, QStringLiteral("Bilgi"), QStringLiteral("Etiket basılacak ekipman bulunamadı."));
        return;
    }
    // The rows are moved into the dialog, so the vector must not be used after this line.
    dialogs::LabelPrintDialog dialog(std::move(rows), this);
    dialog.exec();
}

void EquipmentPage::_on_barcode_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    // Item, category and accessory count are read in one session and returned by value, so the
    // session is over before the dialog opens. The result has the same form as a row of the list.
    const std::optional<EquipmentRow> row = _db_session->get_session([&](db::Session& s) -> std::optional<EquipmentRow> {
        const auto item = services::EquipmentService(s, _current_user).get_by_id(*id);
        if (!item) return std::nullopt;
        const auto category = services::CategoryService(s, _current_user).get_by_id(item->category_id);
        EquipmentRow found;
        found.equipment = *item;
        // A category that cannot be found leaves the name unset, and the label can still be
        // printed.
        if (category) found.category_name = category->name;
        found.accessory_count =
            static_cast<std::int64_t>(services::AccessoryService(s, _current_user).get_by_equipment(item->id).size());
        return found;
    });
    // An item removed since the table was loaded shows nothing.
    if (!row) return;
    dialogs::BarcodeDialog dialog(*row, this);
    dialog.exec();
}

void EquipmentPage::_on_delete_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    if (!_check_write_right()) return;
    // "No" is the default button, so pressing Enter by habit deletes nothing. Closing the box also
    // counts as a refusal, because anything other than "Yes" returns.
    if (prompts::question(this, QStringLiteral("Ekipman Sil"),
                          QStringLiteral("Bu ekipmanı silmek istediğinizden emin misiniz?\n\n"
                                         "Not: İşlem geçmişi olan ekipmanlar silinemez."),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    commit_and_report(
        this, QStringLiteral("Ekipman silinemedi:"),
        [&] {
            _db_session->get_session([&](db::Session& s) {
                services::EquipmentService service(s, _current_user);
                // The item is read again in the session that removes it, since the table may be
                // out of date. One that has already gone is passed over without an error.
                if (auto item = service.get_by_id(*id)) service.remove(*item);
            });
        },
        QStringLiteral("Ekipman silindi."), [this] { _reload_after_commit(); });
}

}  // namespace varnolek::ui::pages
