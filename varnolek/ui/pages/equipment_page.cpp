#include "varnolek/ui/pages/equipment_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/db/session.h"
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstddef>

namespace varnolek::ui::pages {

namespace {

using db::models::EquipmentStatus;
using services::EquipmentRow;

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

QTableWidgetItem* centred(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Switches the table's sorting back on however the load ends, so that a failed load does not
// leave the user's header clicks dead.
struct SortingOff {
    QTableWidget* table;
    explicit SortingOff(QTableWidget* t) : table(t) { table->setSortingEnabled(false); }
    ~SortingOff() { table->setSortingEnabled(true); }
    SortingOff(const SortingOff&) = delete;
    SortingOff& operator=(const SortingOff&) = delete;
};

std::optional<std::int64_t> category_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}

std::optional<QString> status_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

}  // namespace

EquipmentPage::EquipmentPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    refresh_data();
}

void EquipmentPage::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout();
    auto* title = make_page_title(QStringLiteral("Envanter Yönetimi"));
    header->addWidget(title);
    header->addStretch();
    _batch_label_btn = tag_member(new QPushButton(QStringLiteral("Toplu Etiket Bas")), "_batch_label_btn");
    _batch_label_btn->setMinimumWidth(140);
    _batch_label_btn->setMinimumHeight(40);
    // Colours come from the program's style sheet by tone, so that a disabled button looks disabled.
    _batch_label_btn->setProperty("tone", QStringLiteral("attention"));
    header->addWidget(_batch_label_btn);
    _category_btn = tag_member(new QPushButton(QStringLiteral("Kategoriler")), "_category_btn");
    _category_btn->setMinimumWidth(120);
    _category_btn->setMinimumHeight(40);
    _category_btn->setProperty("tone", QStringLiteral("accent"));
    header->addWidget(_category_btn);
    _add_btn = tag_member(new QPushButton(QStringLiteral("+ Yeni Ekipman")), "_add_btn");
    _add_btn->setObjectName(QStringLiteral("primaryButton"));
    _add_btn->setMinimumWidth(140);
    _add_btn->setMinimumHeight(40);
    header->addWidget(_add_btn);
    layout->addLayout(header);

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
    _status_filter->addItem(QStringLiteral("Aktif"), QString::fromLatin1(EquipmentStatus::AKTIF));
    _status_filter->addItem(QStringLiteral("Arızalı"), QString::fromLatin1(EquipmentStatus::ARIZALI));
    _status_filter->addItem(QStringLiteral("Hurda"), QString::fromLatin1(EquipmentStatus::HURDA));
    _status_filter->addItem(QStringLiteral("Kayıp"), QString::fromLatin1(EquipmentStatus::KAYIP));
    filters->addWidget(_status_filter);
    filters->addStretch();
    layout->addLayout(filters);

    // The search has a line of its own: beside the filters it had barely a hundred pixels at 1024×768.
    auto* search = new QHBoxLayout();
    _search_input = tag_member(new QLineEdit(), "_search_input");
    _search_input->setPlaceholderText(QStringLiteral("Ara: Barkod, seri no, marka, model..."));
    _search_input->setMinimumHeight(40);
    _search_input->setClearButtonEnabled(true);
    search->addWidget(_search_input, 1);
    _search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "_search_btn");
    _search_btn->setMinimumWidth(80);
    _search_btn->setMinimumHeight(40);
    search->addWidget(_search_btn);
    _refresh_btn = tag_member(new QPushButton(QStringLiteral("Yenile")), "_refresh_btn");
    _refresh_btn->setMinimumWidth(80);
    _refresh_btn->setMinimumHeight(40);
    _refresh_btn->setProperty("tone", QStringLiteral("neutral"));
    search->addWidget(_refresh_btn);
    layout->addLayout(search);

    _table = tag_member(new QTableWidget(), "_table");
    _table->setObjectName(QStringLiteral("dataTable"));
    _table->setColumnCount(8);
    _table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Barkod"), QStringLiteral("Kategori"),
                                       QStringLiteral("Marka/Model"), QStringLiteral("Seri No"), QStringLiteral("Konum"),
                                       QStringLiteral("Durum"), QStringLiteral("Aksesuar")});
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setAlternatingRowColors(true);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSortingEnabled(true);
    _table->verticalHeader()->setVisible(false);
    QHeaderView* columns = _table->horizontalHeader();
    for (int c = 0; c < 8; ++c)
        columns->setSectionResizeMode(c, c == 3 || c == 5 ? QHeaderView::Stretch : QHeaderView::Interactive);
    const int widths[][2] = {{0, 50}, {1, 130}, {2, 120}, {4, 120}, {6, 80}, {7, 80}};
    for (const auto& [column, width] : widths) _table->setColumnWidth(column, width);
    _table->setColumnHidden(0, true);
    layout->addWidget(_table);

    auto* actions = new QHBoxLayout();
    _view_btn = tag_member(new QPushButton(QStringLiteral("Görüntüle")), "_view_btn");
    _edit_btn = tag_member(new QPushButton(QStringLiteral("Düzenle")), "_edit_btn");
    _barcode_btn = tag_member(new QPushButton(QStringLiteral("Barkod Yazdır")), "_barcode_btn");
    _delete_btn = tag_member(new QPushButton(QStringLiteral("Sil")), "_delete_btn");
    for (QPushButton* b : {_view_btn, _edit_btn, _barcode_btn, _delete_btn}) {
        b->setMinimumHeight(38);
        b->setEnabled(false);
        actions->addWidget(b);
    }
    _barcode_btn->setProperty("tone", QStringLiteral("info"));
    _delete_btn->setProperty("tone", QStringLiteral("danger"));
    actions->addStretch();
    // A user who may not change the inventory sees why the writing buttons stay grey; the services
    // refuse such a user anyway.
    if (!_current_user.can_write()) {
        for (QPushButton* b : {_add_btn, _category_btn, _edit_btn, _delete_btn}) {
            b->setEnabled(false);
            b->setToolTip(services::NO_WRITE_RIGHT);
        }
    }
    _stats_label = tag_member(new QLabel(), "_stats_label");
    _stats_label->setTextFormat(Qt::PlainText);
    _stats_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    actions->addWidget(_stats_label);
    layout->addLayout(actions);
}

void EquipmentPage::_connect_signals() {
    // Every handler is a catch boundary: a failure the page does not report itself (a load, a
    // dialog that cannot be built) still ends in a box and leaves the page usable.
    const auto guarded = [this](const QString& prefix, void (EquipmentPage::*handler)()) {
        return [this, prefix, handler] { guard_slot(this, prefix, [&] { (this->*handler)(); }); };
    };
    const QString failed = QStringLiteral("İşlem başarısız:");
    const QString load_failed = QStringLiteral("Ekipman listesi yüklenemedi:");
    connect(_add_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_add_clicked));
    connect(_category_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_category_clicked));
    connect(_batch_label_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_batch_label_clicked));
    connect(_search_btn, &QPushButton::clicked, this, guarded(load_failed, &EquipmentPage::_on_search));
    connect(_search_input, &QLineEdit::returnPressed, this, guarded(load_failed, &EquipmentPage::_on_search));
    connect(_refresh_btn, &QPushButton::clicked, this, guarded(load_failed, &EquipmentPage::refresh_data));
    connect(_category_filter, &QComboBox::currentIndexChanged, this,
            guarded(load_failed, &EquipmentPage::_on_filter_changed));
    connect(_status_filter, &QComboBox::currentIndexChanged, this,
            guarded(load_failed, &EquipmentPage::_on_filter_changed));
    connect(_table, &QTableWidget::itemSelectionChanged, this, &EquipmentPage::_on_selection_changed);
    connect(_table, &QTableWidget::doubleClicked, this, guarded(failed, &EquipmentPage::_on_view_clicked));
    connect(_view_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_view_clicked));
    connect(_edit_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_edit_clicked));
    connect(_barcode_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_barcode_clicked));
    connect(_delete_btn, &QPushButton::clicked, this, guarded(failed, &EquipmentPage::_on_delete_clicked));
}

void EquipmentPage::refresh_data() {
    _load_categories();
    _load_equipment();
}

void EquipmentPage::_load_categories() {
    const QVariant chosen = _category_filter->currentData();
    // The blocker is released however the refill ends, so a failed one leaves the filter working.
    const QSignalBlocker blocker(_category_filter);
    _category_filter->clear();
    _category_filter->addItem(QStringLiteral("Tümü"));
    _db_session->get_session([&](db::Session& s) {
        services::CategoryService service(s, _current_user);
        for (const auto& category : service.get_all()) _category_filter->addItem(category.name, qlonglong(category.id));
    });
    if (chosen.isValid()) {
        const int index = _category_filter->findData(chosen);
        if (index >= 0) _category_filter->setCurrentIndex(index);
    }
}

std::vector<EquipmentRow> EquipmentPage::_selected_rows(services::EquipmentService& service) const {
    const auto category_id = category_of(_category_filter);
    const auto status = status_of(_status_filter);
    const QString query = _search_input->text().trimmed();
    return query.isEmpty() ? service.get_all_rows(category_id, status) : service.search_rows(query, category_id, status);
}

void EquipmentPage::_load_equipment() {
    const SortingOff sorting(_table);
    _table->setRowCount(0);
    _db_session->get_session([&](db::Session& s) {
        services::EquipmentService service(s, _current_user);
        const std::vector<EquipmentRow> rows = _selected_rows(service);
        const auto counts = service.get_status_counts();
        // All rows at once, and the cells put in without one change signal each: the view learns
        // the row count here and repaints once at the end (sorting comes back after, with its own
        // layout change), which makes a large inventory load several times faster.
        _table->setRowCount(static_cast<int>(rows.size()));
        {
            const QSignalBlocker quiet(_table->model());
            for (std::size_t i = 0; i < rows.size(); ++i) _add_table_row(static_cast<int>(i), rows[i]);
        }
        _table->viewport()->update();
        _stats_label->setText(QStringLiteral("Toplam: %1 | Aktif: %2")
                                  .arg(rows.size())
                                  .arg(counts.value(QString::fromLatin1(EquipmentStatus::AKTIF), 0)));
    });
}

void EquipmentPage::_add_table_row(int row, const EquipmentRow& equip) {
    const auto& item = equip.equipment;
    _table->setItem(row, 0, new QTableWidgetItem(QString::number(item.id)));
    _table->setItem(row, 1, centred(item.barcode));
    _table->setItem(row, 2, centred(equip.category_name.value_or(QStringLiteral("-"))));
    _table->setItem(row, 3, new QTableWidgetItem(item.display_name()));
    _table->setItem(row, 4, centred(or_dash(item.seri_no)));
    _table->setItem(row, 5, new QTableWidgetItem(or_dash(item.konum)));
    auto* status = centred(_get_status_text(item.durum));
    _set_status_color(status, item.durum);
    _table->setItem(row, 6, status);
    _table->setItem(row, 7, centred(QString::number(equip.accessory_count)));
}

QString EquipmentPage::_get_status_text(const QString& status) {
    if (status == QLatin1String(EquipmentStatus::AKTIF)) return QStringLiteral("Aktif");
    if (status == QLatin1String(EquipmentStatus::ARIZALI)) return QStringLiteral("Arızalı");
    if (status == QLatin1String(EquipmentStatus::HURDA)) return QStringLiteral("Hurda");
    if (status == QLatin1String(EquipmentStatus::KAYIP)) return QStringLiteral("Kayıp");
    return status;
}

void EquipmentPage::_set_status_color(QTableWidgetItem* item, const QString& status) {
    if (status == QLatin1String(EquipmentStatus::AKTIF))
        item->setForeground(Qt::darkGreen);
    else if (status == QLatin1String(EquipmentStatus::ARIZALI))
        item->setForeground(Qt::darkYellow);
    else if (status == QLatin1String(EquipmentStatus::HURDA))
        item->setForeground(Qt::gray);
    else if (status == QLatin1String(EquipmentStatus::KAYIP))
        item->setForeground(Qt::red);
}

void EquipmentPage::_on_selection_changed() {
    const bool has_selection = !_table->selectedItems().isEmpty();
    _view_btn->setEnabled(has_selection);
    _barcode_btn->setEnabled(has_selection);
    _edit_btn->setEnabled(has_selection && _current_user.can_write());
    _delete_btn->setEnabled(has_selection && _current_user.can_write());
}

std::optional<std::int64_t> EquipmentPage::_get_selected_id() const {
    const QList<QTableWidgetItem*> selected = _table->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* id_item = _table->item(selected.first()->row(), 0);
    if (!id_item) return std::nullopt;
    bool ok = false;
    const std::int64_t id = id_item->text().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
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
    dialogs::EquipmentDialog dialog(*_db_session, _current_user, std::nullopt, false, this);
    // The dialog closes accepted only after its commit: a failed reload is no failed save.
    if (dialog.exec() == QDialog::Accepted) reload_after_commit(this, [this] { refresh_data(); });
}

void EquipmentPage::_on_category_clicked() {
    if (!_check_write_right()) return;
    dialogs::CategoryManagementDialog dialog(*_db_session, _current_user, this);
    dialog.exec();
    // Saves happen inside the dialog, each committed on its own.
    reload_after_commit(this, [this] { refresh_data(); });
}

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
    if (dialog.exec() == QDialog::Accepted) reload_after_commit(this, [this] { refresh_data(); });
}

void EquipmentPage::_on_batch_label_clicked() {
    // The rows carry their category names, so the dialog needs no unit of work of its own while it
    // is open: the one that read them ends before it is shown.
    std::vector<EquipmentRow> rows = _db_session->get_session([&](db::Session& s) {
        services::EquipmentService service(s, _current_user);
        return _selected_rows(service);
    });
    if (rows.empty()) {
        prompts::information(this, QStringLiteral("Bilgi"), QStringLiteral("Etiket basılacak ekipman bulunamadı."));
        return;
    }
    dialogs::LabelPrintDialog dialog(std::move(rows), this);
    dialog.exec();
}

void EquipmentPage::_on_barcode_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    const std::optional<EquipmentRow> row = _db_session->get_session([&](db::Session& s) -> std::optional<EquipmentRow> {
        const auto item = services::EquipmentService(s, _current_user).get_by_id(*id);
        if (!item) return std::nullopt;
        const auto category = services::CategoryService(s, _current_user).get_by_id(item->category_id);
        EquipmentRow found;
        found.equipment = *item;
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
    if (prompts::question(this, QStringLiteral("Ekipman Sil"),
                          QStringLiteral("Bu ekipmanı silmek istediğinizden emin misiniz?\n\n"
                                         "Not: İşlem geçmişi olan ekipmanlar silinemez."),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const bool deleted = guard_slot(this, QStringLiteral("Ekipman silinemedi:"), [&] {
        _db_session->get_session([&](db::Session& s) {
            services::EquipmentService service(s, _current_user);
            if (auto item = service.get_by_id(*id)) service.remove(*item);
        });
    });
    if (deleted) report_committed(this, QStringLiteral("Ekipman silindi."), [this] { refresh_data(); });
}

}  // namespace varnolek::ui::pages
