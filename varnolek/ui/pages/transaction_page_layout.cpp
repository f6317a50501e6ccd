// The desk's construction: its parts built top left to bottom right, and their signals connected.
#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/page_title.h"
#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/ui/widgets/table_columns.h"
#include "varnolek/utils/clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace varnolek::ui::pages {

namespace {

using db::models::TransactionType;
using widgets::share_free_width;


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

}  // namespace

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

}  // namespace varnolek::ui::pages
