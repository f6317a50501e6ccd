#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/receipt_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/page_title.h"
#include "varnolek/ui/pages/person_picker.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/ui/widgets/table_columns.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

namespace {

using db::models::Equipment;
using db::models::Personnel;
using db::models::TransactionType;
using widgets::share_free_width;

constexpr int RECENT_LIMIT = 100;
const QString FAILURE_PREFIX = QStringLiteral("İşlem başarısız:");

// A calendar day as stored time stamps see it: both ends inclusive, to the microsecond.
utils::LocalDateTime day_start(const QDate& day) { return utils::LocalDateTime(day, QTime(0, 0, 0), 0); }
utils::LocalDateTime day_end(const QDate& day) { return utils::LocalDateTime(day, QTime(23, 59, 59), 999999); }

// A bold button coloured by the style sheet's `tone`: disabled, it looks disabled.
QPushButton* toned_button(const QString& text, const char* name, const char* tone, int point_size, int height) {
    auto* button = tag_member(new QPushButton(text), name);
    button->setProperty("tone", QLatin1String(tone));
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(point_size);
    button->setFont(font);
    button->setMinimumHeight(height);
    return button;
}

// One of the two mode switches; the chosen one is drawn darker and framed.
QPushButton* mode_button(const QString& text, const char* name, bool checked, const char* tone) {
    QPushButton* button = toned_button(text, name, tone, 12, 50);
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

QString category_name_of(db::Session& session, const Equipment& item) {
    services::CategoryService categories(session);
    const auto category = categories.get_by_id(item.category_id);
    return category ? category->name : QStringLiteral("-");
}

}  // namespace

TransactionPage::TransactionPage(db::DatabaseSession& db_session, const db::models::User& current_user,
                                 QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    _refresh_recent_transactions();
}

// ---- construction ----

void TransactionPage::_setup_ui() {
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page_layout->addWidget(scroll);

    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* content_layout = new QHBoxLayout(content);
    content_layout->setContentsMargins(20, 20, 20, 20);
    content_layout->setSpacing(20);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    content_layout->addLayout(left, 1);
    content_layout->addLayout(right, 1);

    // Left panel: mode, scanner, pending list, process button.
    left->addWidget(make_page_title(QStringLiteral("Giriş / Çıkış İşlemleri")));
    left->addWidget(_build_mode_group());
    _scanner = tag_member(new widgets::BarcodeScannerWidget, "_scanner");
    left->addWidget(_scanner);
    left->addWidget(_build_pending_group());
    left->addWidget(_build_process_button());
    left->addStretch();

    // Right panel: counters and the day's recorded transactions.
    right->addLayout(_build_stat_cards());
    right->addWidget(_build_recent_group());
}

QGroupBox* TransactionPage::_build_mode_group() {
    auto* mode_group = new QGroupBox(QStringLiteral("İşlem Tipi"));
    auto* mode_layout = new QHBoxLayout(mode_group);
    _checkout_btn = mode_button(QStringLiteral("📤 Çıkış (Zimmet)"), "_checkout_btn", true, "danger");
    mode_layout->addWidget(_checkout_btn);
    _checkin_btn = mode_button(QStringLiteral("📥 Giriş (İade)"), "_checkin_btn", false, "success");
    mode_layout->addWidget(_checkin_btn);
    return mode_group;
}

QGroupBox* TransactionPage::_build_pending_group() {
    auto* pending_group = new QGroupBox(QStringLiteral("İşlem Listesi"));
    auto* pending_layout = new QVBoxLayout(pending_group);
    _pending_table = tag_member(new QTableWidget, "_pending_table");
    _pending_table->setColumnCount(5);
    _pending_table->setHorizontalHeaderLabels(
        {QStringLiteral("Barkod"), QStringLiteral("Ekipman"), QStringLiteral("Personel"), QStringLiteral("Kategori"),
         QString()});
    _pending_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _pending_table->verticalHeader()->setDefaultSectionSize(34);
    _pending_table->setMaximumHeight(200);
    _pending_table->setColumnWidth(4, 45);
    share_free_width(_pending_table, {1, 2});
    pending_layout->addWidget(_pending_table);
    auto* pending_row = new QHBoxLayout;
    _clear_pending_btn = tag_member(new QPushButton(QStringLiteral("Listeyi Temizle")), "_clear_pending_btn");
    _clear_pending_btn->setProperty("tone", QStringLiteral("muted"));
    pending_row->addWidget(_clear_pending_btn);
    pending_row->addStretch();
    _pending_count_label = tag_member(new QLabel(QStringLiteral("0 ekipman")), "_pending_count_label");
    _pending_count_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    pending_row->addWidget(_pending_count_label);
    pending_layout->addLayout(pending_row);
    return pending_group;
}

QPushButton* TransactionPage::_build_process_button() {
    _process_btn = toned_button(QStringLiteral("İŞLEMİ TAMAMLA"), "_process_btn", "primary", 14, 50);
    _process_btn->setEnabled(false);
    return _process_btn;
}

QGridLayout* TransactionPage::_build_stat_cards() {
    auto* cards = new QGridLayout;
    _stat_out = tag_member(_create_stat_card(QStringLiteral("Dışarıda"), QStringLiteral("0"), QStringLiteral("#e74c3c")),
                           "_stat_out");
    _stat_today_out = tag_member(
        _create_stat_card(QStringLiteral("Bugün Çıkış"), QStringLiteral("0"), QStringLiteral("#f39c12")), "_stat_today_out");
    _stat_today_in = tag_member(
        _create_stat_card(QStringLiteral("Bugün Giriş"), QStringLiteral("0"), QStringLiteral("#27ae60")), "_stat_today_in");
    _stat_total = tag_member(
        _create_stat_card(QStringLiteral("Toplam İşlem"), QStringLiteral("0"), QStringLiteral("#3498db")), "_stat_total");
    cards->addWidget(_stat_out, 0, 0);
    cards->addWidget(_stat_today_out, 0, 1);
    cards->addWidget(_stat_today_in, 1, 0);
    cards->addWidget(_stat_total, 1, 1);
    return cards;
}

QGroupBox* TransactionPage::_build_recent_group() {
    auto* recent_group = new QGroupBox(QStringLiteral("Son İşlemler"));
    auto* recent_layout = new QVBoxLayout(recent_group);
    recent_layout->addLayout(_build_filter_row());
    // The actions get a row of their own: on one row with the filter the panel could not shrink
    // to half of a 1024 pixel screen.
    recent_layout->addLayout(_build_action_row());
    recent_layout->addWidget(_build_transactions_table());
    return recent_group;
}

QHBoxLayout* TransactionPage::_build_filter_row() {
    auto* filter_row = new QHBoxLayout;
    _filter_type = tag_member(new QComboBox, "_filter_type");
    _filter_type->addItem(QStringLiteral("Tümü"));
    _filter_type->addItem(QStringLiteral("Çıkış"), QString::fromLatin1(TransactionType::CIKIS));
    _filter_type->addItem(QStringLiteral("Giriş"), QString::fromLatin1(TransactionType::GIRIS));
    filter_row->addWidget(_filter_type);
    _filter_date = tag_member(new QDateEdit, "_filter_date");
    _filter_date->setCalendarPopup(true);
    _filter_date->setDate(utils::now().date());
    _filter_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    _filter_date->setMinimumWidth(150);
    filter_row->addWidget(_filter_date);
    _filter_btn = tag_member(new QPushButton(QStringLiteral("Filtrele")), "_filter_btn");
    filter_row->addWidget(_filter_btn);
    filter_row->addStretch();
    return filter_row;
}

QHBoxLayout* TransactionPage::_build_action_row() {
    auto* action_row = new QHBoxLayout;
    _refresh_btn = tag_member(new QPushButton(QStringLiteral("Yenile")), "_refresh_btn");
    _refresh_btn->setProperty("tone", QStringLiteral("neutral"));
    action_row->addWidget(_refresh_btn);
    _list_receipt_btn = tag_member(new QPushButton(QStringLiteral("Tutanak Yazdır")), "_list_receipt_btn");
    _list_receipt_btn->setProperty("tone", QStringLiteral("accent"));
    _list_receipt_btn->setEnabled(false);
    action_row->addWidget(_list_receipt_btn);
    action_row->addStretch();
    return action_row;
}

QTableWidget* TransactionPage::_build_transactions_table() {
    _transactions_table = tag_member(new QTableWidget, "_transactions_table");
    _transactions_table->setColumnCount(6);
    _transactions_table->setHorizontalHeaderLabels({QStringLiteral("Tarih/Saat"), QStringLiteral("Tip"),
                                                    QStringLiteral("Barkod"), QStringLiteral("Ekipman"),
                                                    QStringLiteral("Personel"), QStringLiteral("Operatör")});
    _transactions_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _transactions_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _transactions_table->setAlternatingRowColors(true);
    _transactions_table->setSortingEnabled(true);
    QHeaderView* header = _transactions_table->horizontalHeader();
    header->setStretchLastSection(false);
    // The time, kind, barcode and operator keep their widths; the item and person share the rest.
    const std::pair<int, int> fixed[] = {{0, 145}, {1, 60}, {2, 130}, {5, 110}};
    for (const auto& [column, width] : fixed) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        _transactions_table->setColumnWidth(column, width);
    }
    share_free_width(_transactions_table, {3, 4});
    return _transactions_table;
}

QFrame* TransactionPage::_create_stat_card(const QString& title, const QString& value, const QString& color) {
    return widgets::make_stat_card(title, value, color, QStringLiteral("stat_") + title);
}

void TransactionPage::_update_stat_card(QFrame* card, const QString& value) { widgets::set_stat_card_value(card, value); }

bool TransactionPage::_guarded(const std::function<void()>& body) { return guard_slot(this, FAILURE_PREFIX, body); }

void TransactionPage::_focus_scanner() { _scanner->setFocus(); }

void TransactionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opening the desk: the next scan must land in the scanner field.
    _focus_scanner();
}

void TransactionPage::_connect_signals() {
    connect(_checkout_btn, &QPushButton::clicked, this, [this] { _on_checkout_selected(); });
    connect(_checkin_btn, &QPushButton::clicked, this, [this] { _on_checkin_selected(); });
    connect(_scanner, &widgets::BarcodeScannerWidget::barcode_scanned, this,
            [this](const QString& barcode) { _on_barcode_scanned(barcode); });
    connect(_clear_pending_btn, &QPushButton::clicked, this, [this] { _clear_pending(); });
    connect(_process_btn, &QPushButton::clicked, this, [this] { _on_process(); });
    connect(_filter_btn, &QPushButton::clicked, this, [this] { _guarded([this] { _refresh_recent_transactions(); }); });
    connect(_refresh_btn, &QPushButton::clicked, this, [this] { _guarded([this] { _refresh_recent_transactions(); }); });
    connect(_filter_type, &QComboBox::currentIndexChanged, this,
            [this] { _guarded([this] { _refresh_recent_transactions(); }); });
    connect(_list_receipt_btn, &QPushButton::clicked, this, [this] { _guarded([this] { _on_print_selected_receipt(); }); });
    connect(_transactions_table, &QTableWidget::itemSelectionChanged, this,
            [this] { _list_receipt_btn->setEnabled(!_transactions_table->selectedItems().isEmpty()); });
}

// ---- modes and scanning ----

void TransactionPage::_on_checkout_selected() { _select_mode(true); }

void TransactionPage::_on_checkin_selected() { _select_mode(false); }

void TransactionPage::_select_mode(bool issue) {
    QPushButton* chosen = issue ? _checkout_btn : _checkin_btn;
    QPushButton* other = issue ? _checkin_btn : _checkout_btn;
    // A click toggles only the clicked button, so the other one still tells the mode before it.
    const bool changes = other->isChecked();
    if (changes && !_pending_equipment.empty()) {
        const auto answer = prompts::question(
            this, QStringLiteral("Onay"),
            QStringLiteral("İşlem listesinde %1 ekipman var. İşlem tipi değişirse liste boşaltılacak.\n\n"
                           "Devam edilsin mi?")
                .arg(_pending_equipment.size()));
        if (answer != QMessageBox::Yes) {
            chosen->setChecked(false);
            other->setChecked(true);
            _focus_scanner();
            return;
        }
    }
    chosen->setChecked(true);
    other->setChecked(false);
    // Choosing the mode already chosen keeps the list: nothing changes.
    if (changes) _clear_pending();
    _update_process_button();
    _focus_scanner();
}

void TransactionPage::_on_barcode_scanned(const QString& barcode) {
    // A code typed while a box or dialog of the scan before is open is never a second action.
    if (_scan_in_progress) {
        LOG_WARNING(QStringLiteral("Scan ignored while another scan is being handled"));
        _scanner->mark_refused();
        return;
    }
    _scan_in_progress = true;
    const auto done = qScopeGuard([this] {
        _scan_in_progress = false;
        _focus_scanner();
    });
    bool taken = false;
    _guarded([&] { taken = _take_scan(barcode); });
    if (!taken) _scanner->mark_refused();
}

bool TransactionPage::_take_scan(const QString& barcode) {
    for (const PendingItem& item : _pending_equipment) {
        if (item.barcode == barcode) {
            prompts::warning(this, QStringLiteral("Uyarı"), barcode + QStringLiteral(" zaten listede."));
            return false;
        }
    }

    // The unit of work stays open across the boxes and dialogs below; it only reads.
    return _db_session->get_session([&](db::Session& s) {
        services::EquipmentService equipment_service(s, _current_user);
        services::TransactionService transaction_service(s, _current_user);

        const auto equipment = equipment_service.get_by_barcode(barcode);
        if (!equipment) {
            prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Barkod bulunamadı: ") + barcode);
            return false;
        }
        const bool is_checkout = _checkout_btn->isChecked();
        const bool available = transaction_service.is_equipment_available(equipment->id);
        const QString category = category_name_of(s, *equipment);

        PendingItem pending;
        pending.id = equipment->id;
        pending.barcode = equipment->barcode;
        pending.name = equipment->display_name();
        pending.category = category;

        if (is_checkout) {
            if (!available) {
                warn_item_held(this, *equipment, transaction_service.get_current_holder(equipment->id));
                return false;
            }
            std::optional<Personnel> owner;
            if (equipment->assigned_personnel_id) {
                services::PersonnelService personnel_service(s, _current_user);
                owner = personnel_service.get_by_id(*equipment->assigned_personnel_id);
            }
            const HolderChoice choice = owner ? _confirm_assigned_personnel(*equipment, *owner, category)
                                              : _show_personnel_picker(*equipment, category);
            if (!choice.personnel_id) return false;
            pending.personnel_id = choice.personnel_id;
            pending.personnel_display = choice.display;
        } else {
            if (available) {
                prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Bu ekipman zaten depoda."));
                return false;
            }
            const auto holder = transaction_service.get_current_holder(equipment->id);
            pending.personnel_id = holder ? std::optional<std::int64_t>(holder->id) : std::nullopt;
            pending.personnel_display = holder ? holder->display_name() : QStringLiteral("-");
        }

        _pending_equipment.push_back(pending);
        _update_pending_table();
        _update_process_button();
        return true;
    });
}

// ---- holder dialogs ----

HolderChoice TransactionPage::_confirm_assigned_personnel(const Equipment& equipment, const Personnel& person,
                                                          const QString& category_name) {
    switch (ask_owner_confirmation(this, equipment, person)) {
    case OwnerAnswer::Confirm:
        return {person.id, person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad};
    case OwnerAnswer::Other:
        return _show_personnel_picker(equipment, category_name);
    case OwnerAnswer::Cancel:
        break;
    }
    return {};
}

HolderChoice TransactionPage::_show_personnel_picker(const Equipment& equipment, const QString& category_name) {
    PersonPicker picker(*_db_session, _current_user, equipment, category_name, this);
    return picker.choose();
}

// ---- pending list and batch ----

void TransactionPage::_update_pending_table() {
    _pending_table->setRowCount(0);
    for (const PendingItem& item : _pending_equipment) {
        const int row = _pending_table->rowCount();
        _pending_table->insertRow(row);
        _pending_table->setItem(row, 0, new QTableWidgetItem(item.barcode));
        _pending_table->setItem(row, 1, new QTableWidgetItem(item.name));
        _pending_table->setItem(row, 2, new QTableWidgetItem(item.personnel_display.value_or(QStringLiteral("-"))));
        _pending_table->setItem(row, 3, new QTableWidgetItem(item.category));
        auto* remove = new QPushButton(QStringLiteral("\U0001F5D1"));
        remove->setToolTip(QStringLiteral("Listeden kaldır"));
        remove->setStyleSheet(QStringLiteral("background-color: #e74c3c; color: white; font-size: 16px; "
                                             "border-radius: 4px; padding: 0px;"));
        connect(remove, &QPushButton::clicked, this, [this, barcode = item.barcode] { _remove_pending(barcode); });
        _pending_table->setCellWidget(row, 4, remove);
    }
    _pending_count_label->setText(QString::number(_pending_equipment.size()) + QStringLiteral(" ekipman"));
}

void TransactionPage::_remove_pending(const QString& barcode) {
    std::vector<PendingItem> kept;
    for (const PendingItem& item : _pending_equipment)
        if (item.barcode != barcode) kept.push_back(item);
    _pending_equipment = std::move(kept);
    _update_pending_table();
    _update_process_button();
}

void TransactionPage::_clear_pending() {
    _pending_equipment = {};
    _update_pending_table();
    _update_process_button();
}

void TransactionPage::_update_process_button() {
    const auto count = _pending_equipment.size();
    _process_btn->setEnabled(count > 0);
    _process_btn->setText((_checkout_btn->isChecked() ? QStringLiteral("📤 ÇIKIŞ YAP (") : QStringLiteral("📥 GİRİŞ YAP (")) +
                          QString::number(count) + QStringLiteral(" ekipman)"));
}

void TransactionPage::_on_process() {
    if (_pending_equipment.empty()) return;
    const bool is_checkout = _checkout_btn->isChecked();
    std::size_t stored = 0;
    try {
        // The batch is one unit of work, committed before it is reported: the success box never
        // stands for a batch whose commit could still fail. Every refused item is named, and one
        // refusal stores nothing of the batch.
        stored = _db_session->get_session(
            [&](db::Session& s) { return record_pending(s, _current_user, _pending_equipment, is_checkout); });
    } catch (...) {
        report_exception(this, FAILURE_PREFIX, std::current_exception(), QStringLiteral("Hata"));
        _focus_scanner();
        return;
    }
    // Stored: whatever happens to the reload, the operator is told so first.
    _clear_pending();
    report_committed(this,
                     QString::number(stored) + (is_checkout ? QStringLiteral(" adet ekipman zimmetlendi.")
                                                            : QStringLiteral(" adet ekipman iade alındı.")),
                     [this] { _refresh_recent_transactions(); });
    _focus_scanner();
}

// ---- recorded transactions and counters ----

void TransactionPage::_refresh_recent_transactions() {
    _transactions_table->setSortingEnabled(false);
    _transactions_table->setRowCount(0);
    const QVariant type = _filter_type->currentData();
    const QDate day = _filter_date->date();
    _db_session->get_session([&](db::Session& s) {
        services::TransactionService service(s, _current_user);
        services::TransactionFilter filter;
        if (type.isValid()) filter.transaction_type = type.toString();
        filter.start_date = day_start(day);
        filter.end_date = day_end(day);
        filter.limit = RECENT_LIMIT;
        for (const services::TransactionRow& row : service.get_all(filter)) _add_transaction_row(row);
    });
    _transactions_table->setSortingEnabled(true);
    _refresh_stats();
}

void TransactionPage::_add_transaction_row(const services::TransactionRow& trans) {
    const int row = _transactions_table->rowCount();
    _transactions_table->insertRow(row);

    auto* when = new QTableWidgetItem(
        trans.transaction.timestamp ? trans.transaction.timestamp->strftime(QStringLiteral("%d.%m.%Y %H:%M")) : QString());
    when->setData(Qt::UserRole, QVariant::fromValue<qint64>(trans.transaction.id));
    _transactions_table->setItem(row, 0, when);

    const bool is_checkout = trans.transaction.is_checkout();
    auto* type = new QTableWidgetItem(is_checkout ? QStringLiteral("Çıkış") : QStringLiteral("Giriş"));
    type->setTextAlignment(Qt::AlignCenter);
    type->setForeground(is_checkout ? QColor(Qt::red) : QColor(Qt::darkGreen));
    _transactions_table->setItem(row, 1, type);

    _transactions_table->setItem(row, 2, new QTableWidgetItem(trans.equipment.barcode));
    _transactions_table->setItem(row, 3, new QTableWidgetItem(trans.equipment.display_name()));
    _transactions_table->setItem(
        row, 4, new QTableWidgetItem(trans.personnel ? trans.personnel->display_name() : QStringLiteral("-")));
    _transactions_table->setItem(row, 5, new QTableWidgetItem(trans.operator_name.value_or(QStringLiteral("-"))));
}

void TransactionPage::_refresh_stats() {
    _db_session->get_session([&](db::Session& s) {
        services::TransactionService service(s, _current_user);
        const QDate today = utils::now().date();
        const services::TransactionStatistics today_stats = service.get_statistics(day_start(today), day_end(today));
        const services::TransactionStatistics overall = service.get_statistics();
        _update_stat_card(_stat_out, QString::number(overall.equipment_out));
        _update_stat_card(_stat_today_out, QString::number(today_stats.checkouts));
        _update_stat_card(_stat_today_in, QString::number(today_stats.checkins));
        _update_stat_card(_stat_total, QString::number(overall.total_transactions));
    });
}

void TransactionPage::refresh_data() {
    _refresh_recent_transactions();
    _refresh_stats();
}

// ---- receipt ----

void TransactionPage::_on_print_selected_receipt() {
    const QList<QTableWidgetItem*> selected = _transactions_table->selectedItems();
    if (selected.isEmpty()) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Listeden bir işlem seçin."));
        return;
    }
    const QTableWidgetItem* first_cell = _transactions_table->item(selected.front()->row(), 0);
    if (!first_cell) return;
    const std::int64_t transaction_id = first_cell->data(Qt::UserRole).toLongLong();

    const std::optional<dialogs::ReceiptRecord> record =
        _db_session->get_session([&](db::Session& s) -> std::optional<dialogs::ReceiptRecord> {
            services::TransactionService transactions(s, _current_user);
            const auto row = transactions.get_by_id(transaction_id);
            if (!row) {
                prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("İşlem bulunamadı."));
                return std::nullopt;
            }
            return dialogs::receipt_record(s, _current_user, *row);
        });
    if (!record) return;

    dialogs::ReceiptDialog dialog({*record}, this);
    dialog.exec();
    _focus_scanner();
}

}  // namespace varnolek::ui::pages
