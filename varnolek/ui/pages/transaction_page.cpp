#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/dialogs/receipt_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/text.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace varnolek::ui::pages {

namespace {

using db::models::Equipment;
using db::models::Personnel;
using db::models::TransactionType;

constexpr int PICKER_LIMIT = 30;
constexpr int RECENT_LIMIT = 100;
const QString FAILURE_PREFIX = QStringLiteral("İşlem başarısız:");

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

// A calendar day as stored time stamps see it: both ends inclusive, to the microsecond.
utils::LocalDateTime day_start(const QDate& day) { return utils::LocalDateTime(day, QTime(0, 0, 0), 0); }
utils::LocalDateTime day_end(const QDate& day) { return utils::LocalDateTime(day, QTime(23, 59, 59), 999999); }

QString mode_button_style(const char* color, const char* checked_color) {
    return QStringLiteral(
               "QPushButton {\n"
               "    font-size: 12pt;\n"
               "    font-weight: bold;\n"
               "    background-color: %1;\n"
               "    color: white;\n"
               "    border-radius: 8px;\n"
               "}\n"
               "QPushButton:checked {\n"
               "    background-color: %2;\n"
               "    border: 3px solid #2c3e50;\n"
               "}")
        .arg(QLatin1String(color), QLatin1String(checked_color));
}

QString category_name_of(db::Session& session, const Equipment& item) {
    services::CategoryService categories(session);
    const auto category = categories.get_by_id(item.category_id);
    return category ? category->name : QStringLiteral("-");
}

// The picker's entry text: service number and name, then the rank and the unit when present.
QString picker_entry_text(const Personnel& person) {
    QString text = person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad;
    if (person.rutbe && !person.rutbe->isEmpty()) text += QStringLiteral(" | ") + *person.rutbe;
    if (person.birim && !person.birim->isEmpty()) text += QStringLiteral(" | ") + *person.birim;
    return text;
}

// Columns that take the width the others leave, like stretched ones, but never narrower than a
// readable name: on a small screen the table scrolls inside itself instead.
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

void share_free_width(QTableWidget* table, QList<int> columns) { new FreeWidthSharing(table, std::move(columns)); }

// A caption made from stored names: "&" shown as written, a long one elided with the whole text
// as tooltip, so that the button never widens its dialog past a small screen.
void set_caption_within(QPushButton* button, const QString& text, int max_width = 520) {
    const QString elided = button->fontMetrics().elidedText(text, Qt::ElideRight, max_width);
    button->setText(escape_mnemonic(elided));
    if (elided != text) button->setToolTip(text);
}

// Wrapped texts shown after the dialog opened get the height they need at the dialog's width.
void grow_to_fit(QDialog& dialog) {
    QLayout* layout = dialog.layout();
    if (!layout || !layout->hasHeightForWidth()) return;
    const int needed = layout->totalHeightForWidth(dialog.width());
    if (needed > dialog.height()) dialog.resize(dialog.width(), needed);
}

// A holder dialog never grows wider than the screen it opens on.
void fit_to_screen(QDialog& dialog) {
    const QScreen* screen = dialog.screen();
    if (screen) dialog.setMaximumWidth(screen->availableGeometry().width());
}

}  // namespace

TransactionPage::TransactionPage(db::DatabaseSession& db_session, const db::models::User& current_user,
                                 QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    _refresh_recent_transactions();
}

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
    auto* title = make_page_title(QStringLiteral("Giriş / Çıkış İşlemleri"));
    left->addWidget(title);

    auto* mode_group = new QGroupBox(QStringLiteral("İşlem Tipi"));
    auto* mode_layout = new QHBoxLayout(mode_group);
    _checkout_btn = tag_member(new QPushButton(QStringLiteral("📤 Çıkış (Zimmet)")), "_checkout_btn");
    _checkout_btn->setMinimumHeight(50);
    _checkout_btn->setCheckable(true);
    _checkout_btn->setChecked(true);
    _checkout_btn->setStyleSheet(mode_button_style("#e74c3c", "#c0392b"));
    mode_layout->addWidget(_checkout_btn);
    _checkin_btn = tag_member(new QPushButton(QStringLiteral("📥 Giriş (İade)")), "_checkin_btn");
    _checkin_btn->setMinimumHeight(50);
    _checkin_btn->setCheckable(true);
    _checkin_btn->setChecked(false);
    _checkin_btn->setStyleSheet(mode_button_style("#27ae60", "#1e8449"));
    mode_layout->addWidget(_checkin_btn);
    left->addWidget(mode_group);

    _scanner = tag_member(new widgets::BarcodeScannerWidget, "_scanner");
    left->addWidget(_scanner);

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
    _clear_pending_btn->setStyleSheet(QStringLiteral("background-color: #95a5a6;"));
    pending_row->addWidget(_clear_pending_btn);
    pending_row->addStretch();
    _pending_count_label = tag_member(new QLabel(QStringLiteral("0 ekipman")), "_pending_count_label");
    _pending_count_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    pending_row->addWidget(_pending_count_label);
    pending_layout->addLayout(pending_row);
    left->addWidget(pending_group);

    auto* process_row = new QHBoxLayout;
    _process_btn = tag_member(new QPushButton(QStringLiteral("İŞLEMİ TAMAMLA")), "_process_btn");
    _process_btn->setMinimumHeight(50);
    _process_btn->setEnabled(false);
    _process_btn->setStyleSheet(QStringLiteral(
        "QPushButton {\n"
        "    font-size: 14pt;\n"
        "    font-weight: bold;\n"
        "    background-color: #4c69a5;\n"
        "    color: white;\n"
        "    border-radius: 8px;\n"
        "}\n"
        "QPushButton:hover {\n"
        "    background-color: #3a5280;\n"
        "}\n"
        "QPushButton:disabled {\n"
        "    background-color: #bdc3c7;\n"
        "}"));
    process_row->addWidget(_process_btn);
    left->addLayout(process_row);
    left->addStretch();

    // Right panel: counters and the day's recorded transactions.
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
    right->addLayout(cards);

    auto* recent_group = new QGroupBox(QStringLiteral("Son İşlemler"));
    auto* recent_layout = new QVBoxLayout(recent_group);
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
    // The actions get a row of their own: on one row with the filter the panel could not shrink
    // to half of a 1024 pixel screen.
    auto* action_row = new QHBoxLayout;
    _refresh_btn = tag_member(new QPushButton(QStringLiteral("Yenile")), "_refresh_btn");
    _refresh_btn->setStyleSheet(QStringLiteral("background-color: #7f8c8d; color: white;"));
    action_row->addWidget(_refresh_btn);
    _list_receipt_btn = tag_member(new QPushButton(QStringLiteral("Tutanak Yazdır")), "_list_receipt_btn");
    _list_receipt_btn->setStyleSheet(QStringLiteral("background-color: #9b59b6; color: white;"));
    _list_receipt_btn->setEnabled(false);
    action_row->addWidget(_list_receipt_btn);
    action_row->addStretch();
    recent_layout->addLayout(filter_row);
    recent_layout->addLayout(action_row);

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
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(5, QHeaderView::Interactive);
    _transactions_table->setColumnWidth(0, 145);
    _transactions_table->setColumnWidth(1, 60);
    _transactions_table->setColumnWidth(2, 130);
    _transactions_table->setColumnWidth(5, 110);
    share_free_width(_transactions_table, {3, 4});
    recent_layout->addWidget(_transactions_table);
    right->addWidget(recent_group);
}

QFrame* TransactionPage::_create_stat_card(const QString& title, const QString& value, const QString& color) {
    auto* card = new QFrame;
    card->setStyleSheet(QStringLiteral(
                            "QFrame {\n"
                            "    background-color: %1;\n"
                            "    border-radius: 8px;\n"
                            "    padding: 10px;\n"
                            "}\n"
                            "QLabel {\n"
                            "    color: white;\n"
                            "}")
                            .arg(color));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 10, 15, 10);
    auto* value_label = new QLabel(value);
    value_label->setObjectName(QStringLiteral("stat_") + title);
    value_label->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold;"));
    value_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(value_label);
    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);
    return card;
}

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
                const auto holder = transaction_service.get_current_holder(equipment->id);
                const QString holder_name = holder ? holder->display_name() : QStringLiteral("Bilinmiyor");
                const QString holder_number = holder ? holder->sicil_no : QString();
                prompts::warning(this, QStringLiteral("Cihaz Zimmetli"),
                                 QStringLiteral("⚠\uFE0F Bu cihaz teslim alınmamış!\n\nEkipman: ") +
                                     equipment->display_name() + QStringLiteral("\nBarkod: ") + equipment->barcode +
                                     QStringLiteral("\n\nŞu an zimmetli olduğu kişi:\n👤 ") + holder_name +
                                     QStringLiteral(" (") + holder_number +
                                     QStringLiteral(")\n\nÖnce iade (giriş) işlemi yapılmalıdır."));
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
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Zimmet Onayı — Tanımlı Personel"));
    dialog.setMinimumWidth(420);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    // Plain text: names and barcodes are stored values and must not be read as markup.
    auto* equip_label = tag_member(
        new QLabel(QStringLiteral("📦 ") + equipment.display_name() + QStringLiteral("\nBarkod: ") + equipment.barcode),
        "equip_label");
    equip_label->setTextFormat(Qt::PlainText);
    equip_label->setWordWrap(true);
    equip_label->setStyleSheet(QStringLiteral("background-color: #e8f4fd; padding: 10px; border-radius: 6px; "
                                              "font-size: 11pt; border: 1px solid #3498db;"));
    layout->addWidget(equip_label);

    auto* person_label = tag_member(
        new QLabel(QStringLiteral("👤 Bu ekipmanın tanımlı sahibi:\n\n  Ad Soyad: ") + person.ad + QLatin1Char(' ') +
                   person.soyad + QStringLiteral("\n  Sicil No: ") + person.sicil_no + QStringLiteral("\n  Rütbe: ") +
                   or_dash(person.rutbe) + QStringLiteral("\n  Birim: ") + or_dash(person.birim)),
        "person_label");
    person_label->setTextFormat(Qt::PlainText);
    person_label->setWordWrap(true);
    person_label->setStyleSheet(QStringLiteral("background-color: #d4edda; padding: 12px; border-radius: 6px; "
                                               "font-size: 11pt; border: 1px solid #27ae60;"));
    layout->addWidget(person_label);

    auto* btn_layout = new QHBoxLayout;
    auto* other_btn = tag_member(new QPushButton(QStringLiteral("Başka Personele Zimmetle")), "other_btn");
    other_btn->setMinimumHeight(40);
    other_btn->setStyleSheet(QStringLiteral("background-color: #f39c12; color: white;"));
    auto* cancel_btn = tag_member(new QPushButton(QStringLiteral("İptal")), "cancel_btn");
    cancel_btn->setMinimumHeight(40);
    cancel_btn->setStyleSheet(QStringLiteral("background-color: #95a5a6; color: white;"));
    auto* confirm_btn = tag_member(new QPushButton, "confirm_btn");
    set_caption_within(confirm_btn, QStringLiteral("✓ ") + person.ad + QLatin1Char(' ') + person.soyad +
                                        QStringLiteral("'a Zimmetle"));
    confirm_btn->setMinimumHeight(40);
    confirm_btn->setStyleSheet(QStringLiteral("background-color: #e74c3c; color: white; font-weight: bold;"));
    btn_layout->addWidget(other_btn);
    btn_layout->addWidget(cancel_btn);
    btn_layout->addWidget(confirm_btn);
    layout->addLayout(btn_layout);
    // A QDialog makes its first push button the default for Enter; this one has none.
    for (QPushButton* b : {other_btn, cancel_btn, confirm_btn}) b->setAutoDefault(false);
    // Enter confirms the owner, as the keyboard's way to the most common answer.
    confirm_btn->setDefault(true);
    fit_to_screen(dialog);

    std::optional<QString> action;
    connect(confirm_btn, &QPushButton::clicked, &dialog, [&] {
        action = QStringLiteral("confirm");
        dialog.accept();
    });
    connect(other_btn, &QPushButton::clicked, &dialog, [&] {
        action = QStringLiteral("other");
        dialog.accept();
    });
    connect(cancel_btn, &QPushButton::clicked, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted) return {};
    if (action == QLatin1String("confirm"))
        return {person.id, person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad};
    if (action == QLatin1String("other")) return _show_personnel_picker(equipment, category_name);
    return {};
}

HolderChoice TransactionPage::_show_personnel_picker(const Equipment& equipment, const QString& category_name) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Personel Seçimi — Zimmet"));
    dialog.setMinimumWidth(450);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* equip_info = tag_member(new QLabel(QStringLiteral("📦 ") + equipment.display_name() +
                                             QStringLiteral("\nBarkod: ") + equipment.barcode +
                                             QStringLiteral(" | Kategori: ") +
                                             (category_name.isEmpty() ? QStringLiteral("-") : category_name)),
                                  "equip_info");
    equip_info->setTextFormat(Qt::PlainText);
    equip_info->setWordWrap(true);
    equip_info->setStyleSheet(QStringLiteral("background-color: #e8f4fd; padding: 10px; border-radius: 6px; "
                                             "font-size: 11pt; border: 1px solid #3498db;"));
    layout->addWidget(equip_info);

    auto* search_layout = new QHBoxLayout;
    auto* search_input = tag_member(new QLineEdit, "search_input");
    search_input->setPlaceholderText(QStringLiteral("Ad, soyad veya sicil no ile ara..."));
    search_input->setMinimumHeight(38);
    auto* search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "search_btn");
    search_btn->setMinimumHeight(38);
    search_layout->addWidget(search_input);
    search_layout->addWidget(search_btn);
    layout->addLayout(search_layout);

    auto* combo = tag_member(new QComboBox, "combo");
    combo->setMinimumHeight(40);
    // A long name must not widen the dialog: the box keeps its width and elides, the full text
    // is the entry's tooltip.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(30);
    combo->addItem(QStringLiteral("-- Personel Seçin --"));
    layout->addWidget(combo);

    auto* more_label = tag_member(new QLabel, "more_label");
    more_label->setTextFormat(Qt::PlainText);
    more_label->setWordWrap(true);
    more_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    more_label->setVisible(false);
    layout->addWidget(more_label);

    auto* info_card = tag_member(new QLabel, "info_card");
    info_card->setTextFormat(Qt::PlainText);
    info_card->setWordWrap(true);
    info_card->setVisible(false);
    info_card->setStyleSheet(QStringLiteral("background-color: #d4edda; padding: 12px; border-radius: 6px; "
                                            "font-size: 11pt; border: 1px solid #27ae60;"));
    layout->addWidget(info_card);

    auto* btn_layout = new QHBoxLayout;
    auto* cancel_btn = tag_member(new QPushButton(QStringLiteral("İptal")), "cancel_btn");
    cancel_btn->setMinimumHeight(40);
    cancel_btn->setStyleSheet(QStringLiteral("background-color: #95a5a6; color: white;"));
    auto* confirm_btn = tag_member(new QPushButton(QStringLiteral("✓ Zimmetle")), "confirm_btn");
    confirm_btn->setMinimumHeight(40);
    confirm_btn->setEnabled(false);
    confirm_btn->setStyleSheet(
        QStringLiteral("background-color: #e74c3c; color: white; font-weight: bold; font-size: 12pt;"));
    btn_layout->addWidget(cancel_btn);
    btn_layout->addWidget(confirm_btn);
    layout->addLayout(btn_layout);
    // Enter in the search field searches (and, once the search stands, confirms); it must not
    // also press a default button.
    for (QPushButton* b : {search_btn, cancel_btn, confirm_btn}) b->setAutoDefault(false);
    fit_to_screen(dialog);

    std::optional<QString> searched;  // the query of the list shown
    const auto load_personnel = [&](const QString& query) {
        combo->clear();
        combo->addItem(QStringLiteral("-- Personel Seçin --"));
        more_label->setVisible(false);
        searched.reset();
        _db_session->get_session([&](db::Session& s) {
            services::PersonnelService service(s, _current_user);
            const std::vector<Personnel> people = query.isEmpty() ? service.get_all(false) : service.search(query, false);
            const std::size_t shown = std::min<std::size_t>(people.size(), PICKER_LIMIT);
            for (std::size_t i = 0; i < shown; ++i) {
                const QString text = picker_entry_text(people[i]);
                combo->addItem(text, QVariant::fromValue<qint64>(people[i].id));
                combo->setItemData(combo->count() - 1, text, Qt::ToolTipRole);
            }
            if (people.size() > shown) {
                more_label->setText(QStringLiteral("… ve %1 kişi daha: aramayı daraltın").arg(people.size() - shown));
                more_label->setVisible(true);
                grow_to_fit(dialog);
            }
        });
        searched = query;
        // The first match of a search is chosen, so that Enter can confirm it at once; the whole
        // list at opening chooses nobody.
        if (!query.isEmpty() && combo->count() > 1) combo->setCurrentIndex(1);
    };
    const auto confirm_if_chosen = [&] {
        if (confirm_btn->isEnabled()) dialog.accept();
    };
    const auto on_search = [&] {
        _guarded([&] {
            const QString query = search_input->text().trimmed();
            // Enter on a search already shown confirms its chosen person.
            if (searched && *searched == query && confirm_btn->isEnabled()) {
                dialog.accept();
                return;
            }
            load_personnel(query);
        });
    };
    const auto on_selected = [&] {
        _guarded([&] {
            const QVariant data = combo->currentData();
            if (!data.isValid()) {
                info_card->setVisible(false);
                confirm_btn->setEnabled(false);
                return;
            }
            _db_session->get_session([&](db::Session& s) {
                services::PersonnelService service(s, _current_user);
                const auto person = service.get_by_id(data.toLongLong());
                if (!person) return;
                info_card->setText(QStringLiteral("👤 ") + person->ad + QLatin1Char(' ') + person->soyad +
                                   QStringLiteral("\nSicil: ") + person->sicil_no + QStringLiteral("\nRütbe: ") +
                                   or_dash(person->rutbe) + QStringLiteral("\nBirim: ") + or_dash(person->birim));
                info_card->setVisible(true);
                confirm_btn->setEnabled(true);
            });
            combo->setToolTip(combo->currentText());
            grow_to_fit(dialog);
        });
    };

    connect(search_btn, &QPushButton::clicked, &dialog, [&] { _guarded([&] { load_personnel(search_input->text().trimmed()); }); });
    connect(search_input, &QLineEdit::returnPressed, &dialog, on_search);
    // Enter on the list (closed) confirms the chosen person.
    auto* enter_on_list = new QShortcut(QKeySequence(Qt::Key_Return), combo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter_on_list, &QShortcut::activated, &dialog, confirm_if_chosen);
    auto* enter_on_keypad = new QShortcut(QKeySequence(Qt::Key_Enter), combo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter_on_keypad, &QShortcut::activated, &dialog, confirm_if_chosen);
    connect(combo, &QComboBox::currentIndexChanged, &dialog, on_selected);
    connect(cancel_btn, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(confirm_btn, &QPushButton::clicked, &dialog, &QDialog::accept);

    // The first load happens before the dialog shows: a failure here reaches the scan's caller.
    load_personnel(QString());
    search_input->setFocus();

    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The handlers above hold references to this call's locals; nothing may reach them later.
    combo->blockSignals(true);
    if (!accepted) return {};
    const QVariant data = combo->currentData();
    if (!data.isValid()) return {};
    return {data.toLongLong(), combo->currentText()};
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
        stored = _db_session->get_session([&](db::Session& s) {
            services::TransactionService service(s, _current_user);
            std::size_t count = 0;
            QStringList refusals;
            for (const PendingItem& item : _pending_equipment) {
                if (is_checkout && !item.personnel_id) continue;
                try {
                    count += is_checkout ? service.bulk_checkout({item.id}, *item.personnel_id).size()
                                         : service.bulk_checkin({item.id}).size();
                } catch (const services::Refusal& refusal) {
                    // The service names the item by its id; the operator knows it by its barcode.
                    const QString by_id = QStringLiteral("Ekipman %1: ").arg(item.id);
                    if (!refusal.message().startsWith(by_id)) throw;  // not about this item (the right to write)
                    refusals << QStringLiteral("Ekipman %1 (%2): ").arg(item.id).arg(item.barcode) +
                                    refusal.message().mid(by_id.size());
                }
            }
            if (!refusals.isEmpty()) throw services::Refusal(refusals.join(QLatin1Char('\n')));
            return count;
        });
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

void TransactionPage::_update_stat_card(QFrame* card, const QString& value) {
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->styleSheet().contains(QLatin1String("24pt"))) {
            label->setText(value);
            return;
        }
    }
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
            dialogs::ReceiptRecord r;
            r.id = row->transaction.id;
            r.type = row->transaction.type;
            r.timestamp = row->transaction.timestamp.value_or(utils::LocalDateTime());
            const Equipment& item = row->equipment;
            r.equipment_barcode = item.barcode;
            r.equipment_name = item.display_name();
            r.equipment_category = category_name_of(s, item);
            r.equipment_seri_no = or_dash(item.seri_no);
            services::AccessoryService accessories(s, _current_user);
            r.equipment_accessories = static_cast<std::int64_t>(accessories.get_by_equipment(item.id).size());
            if (row->personnel) {
                r.personnel_name = row->personnel->display_name();
                r.personnel_sicil = row->personnel->sicil_no;
                r.personnel_birim = or_dash(row->personnel->birim);
            }
            r.operator_name = row->operator_name.value_or(QStringLiteral("-"));
            return r;
        });
    if (!record) return;

    dialogs::ReceiptDialog dialog({*record}, this);
    dialog.exec();
    _focus_scanner();
}

}  // namespace varnolek::ui::pages
