// The desk's construction: its parts built top left to bottom right, and their signals connected.
#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/page_title.h"
#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/ui/widgets/calendar_keys.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/ui/widgets/scanner_keys.h"
#include "varnolek/ui/widgets/table_columns.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/clock.h"

#include <QCalendarWidget>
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
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace varnolek::ui::pages {

namespace {

using db::models::TransactionType;
using widgets::ColumnWidth;

constexpr int PAGE_MARGIN = 12;
constexpr int REMOVE_COLUMN_WIDTH = 45;
constexpr int PANEL_SPACING = 6;
// The least a shortened column comes down to: a letter or two and "…" (in the day's list on a
// 1024 pixel screen, the room the whole time, kind and code leave for two columns).
constexpr int SHORTENED_COLUMN_WIDTH = 30;

// A group's content close to its frame: the title above it already sets it apart.
void tighten(QBoxLayout* layout) { layout->setContentsMargins(5, 4, 5, 6); }

// A table of the desk: rows chosen whole, Tab to leave it, shortened texts shown whole on hover.
void set_up_desk_table(QTableWidget* table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The rows need no numbers, and the room they take is needed for the texts.
    table->verticalHeader()->setVisible(false);
    table->setWordWrap(false);
    widgets::pass_tab_on(table);
    widgets::tip_shortened_cells(table);
}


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
    // A click on the page's background must not take the focus from the scanner field.
    scroll->setFocusPolicy(Qt::NoFocus);
    page_layout->addWidget(scroll);

    // Sized for a laptop at 125 % display scaling, whose page has about 500 pixels of height:
    // the scanner field and the process button stay in view, the tables take what is left.
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* content_layout = new QHBoxLayout(content);
    content_layout->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN);
    content_layout->setSpacing(PAGE_MARGIN);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(PANEL_SPACING);
    right->setSpacing(PANEL_SPACING);
    content_layout->addLayout(left, 1);
    content_layout->addLayout(right, 1);

    // Left panel: mode, scanner, pending list, process button.
    left->addWidget(make_page_title(QStringLiteral("Giriş / Çıkış İşlemleri")));
    left->addWidget(_build_mode_group());
    _scanner = tag_member(new widgets::BarcodeScannerWidget, "_scanner");
    left->addWidget(_scanner);
    left->addWidget(_build_pending_group(), 1);
    left->addWidget(_build_process_button());

    // Right panel: counters and the day's recorded transactions.
    right->addLayout(_build_stat_cards());
    right->addWidget(_build_recent_group(), 1);

    // The next code goes to the scanner field wherever the operator clicked last.
    widgets::take_focus_by_tab_only(this);
    _scanner->catch_keys_of(this);
}

QGroupBox* TransactionPage::_build_mode_group() {
    auto* mode_group = new QGroupBox(QStringLiteral("İşlem Tipi"));
    auto* mode_layout = new QHBoxLayout(mode_group);
    tighten(mode_layout);
    _checkout_btn = mode_button(QStringLiteral("📤 Çıkış (Zimmet)"), "_checkout_btn", true, "danger");
    mode_layout->addWidget(_checkout_btn);
    _checkin_btn = mode_button(QStringLiteral("📥 Giriş (İade)"), "_checkin_btn", false, "success");
    mode_layout->addWidget(_checkin_btn);
    return mode_group;
}

QGroupBox* TransactionPage::_build_pending_group() {
    auto* pending_group = new QGroupBox(QStringLiteral("İşlem Listesi"));
    auto* pending_layout = new QVBoxLayout(pending_group);
    tighten(pending_layout);
    _pending_table = tag_member(new QTableWidget, "_pending_table");
    _pending_table->setColumnCount(5);
    _pending_table->setHorizontalHeaderLabels(
        {QStringLiteral("Barkod"), QStringLiteral("Ekipman"), QStringLiteral("Personel"), QStringLiteral("Kategori"),
         QString()});
    set_up_desk_table(_pending_table);
    _pending_table->verticalHeader()->setDefaultSectionSize(34);
    // The list takes the height the page leaves, showing one row at the least: on a laptop at
    // 125 % under a taskbar, in a window's frame, more would push the process button off the page.
    _pending_table->setMinimumHeight(_pending_table->horizontalHeader()->sizeHint().height() + 34 + 4);
    // Every column stays in view: the whole code, the remove button, and the rest shared with
    // the item's name first (readable on a 1024 pixel screen too, also beside the scroll bar of
    // a long list, where the category gives way first); long names are shortened, whole in
    // their tool tips.
    widgets::fit_columns(_pending_table, {{0, ColumnWidth::CONTENT, ColumnWidth::CONTENT},
                                          {4, REMOVE_COLUMN_WIDTH, REMOVE_COLUMN_WIDTH},
                                          {1, 80, 200, 4},
                                          {2, ColumnWidth::HEADER, 180, 3},
                                          {3, ColumnWidth::HEADER, ColumnWidth::CONTENT, 1, false, SHORTENED_COLUMN_WIDTH}});
    pending_layout->addWidget(_pending_table, 1);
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
    _stat_out = tag_member(_create_stat_card(QStringLiteral("Dışarıda"), widgets::FIGURE_PENDING, QStringLiteral("#e74c3c")),
                           "_stat_out");
    _stat_today_out = tag_member(
        _create_stat_card(QStringLiteral("Bugün Çıkış"), widgets::FIGURE_PENDING, QStringLiteral("#f39c12")), "_stat_today_out");
    _stat_today_in = tag_member(
        _create_stat_card(QStringLiteral("Bugün Giriş"), widgets::FIGURE_PENDING, QStringLiteral("#27ae60")), "_stat_today_in");
    _stat_total = tag_member(
        _create_stat_card(QStringLiteral("Toplam İşlem"), widgets::FIGURE_PENDING, QStringLiteral("#3498db")), "_stat_total");
    cards->addWidget(_stat_out, 0, 0);
    cards->addWidget(_stat_today_out, 0, 1);
    cards->addWidget(_stat_today_in, 1, 0);
    cards->addWidget(_stat_total, 1, 1);
    return cards;
}

QGroupBox* TransactionPage::_build_recent_group() {
    auto* recent_group = new QGroupBox(QStringLiteral("Son İşlemler"));
    auto* recent_layout = new QVBoxLayout(recent_group);
    tighten(recent_layout);
    recent_layout->addLayout(_build_filter_row());
    // The actions get a row of their own: on one row with the filter the panel could not shrink
    // to half of a 1024 pixel screen.
    recent_layout->addLayout(_build_action_row());
    recent_layout->addWidget(_build_transactions_table(), 1);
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
    widgets::open_calendar_by_keys(_filter_date);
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
    set_up_desk_table(_transactions_table);
    _transactions_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _transactions_table->setAlternatingRowColors(true);
    _transactions_table->setSortingEnabled(true);
    _transactions_table->setMinimumHeight(_transactions_table->horizontalHeader()->sizeHint().height() +
                                          2 * _transactions_table->verticalHeader()->defaultSectionSize() + 4);
    // The time, the kind and the code (the key of the row) keep their whole texts; the item and
    // the person share what is left, shortened on a small screen (whole in their tool tips), and
    // the operator lies past the right edge (the table scrolls inside itself) until the room
    // gives every column its width.
    widgets::fit_columns(_transactions_table, {{0, ColumnWidth::CONTENT, ColumnWidth::CONTENT},
                                               {1, ColumnWidth::CONTENT, ColumnWidth::CONTENT},
                                               {2, ColumnWidth::CONTENT, ColumnWidth::CONTENT},
                                               {3, ColumnWidth::HEADER, 150, 1, false, SHORTENED_COLUMN_WIDTH},
                                               {4, ColumnWidth::HEADER, 150, 1, false, SHORTENED_COLUMN_WIDTH},
                                               {5, ColumnWidth::HEADER, 120, 1, true}});
    return _transactions_table;
}

QFrame* TransactionPage::_create_stat_card(const QString& title, const QString& value, const QString& color) {
    // Compact: the roomy card pads its labels too, and two rows of those would take a third of a
    // small screen's height.
    return widgets::make_stat_card(title, value, color, QStringLiteral("stat_") + title,
                                   widgets::StatCardSize::Compact);
}

void TransactionPage::_connect_signals() {
    connect(_checkout_btn, &QPushButton::clicked, this, [this] { _on_checkout_selected(); });
    connect(_checkin_btn, &QPushButton::clicked, this, [this] { _on_checkin_selected(); });
    connect(_scanner, &widgets::BarcodeScannerWidget::barcode_scanned, this,
            [this](const QString& barcode) { _on_barcode_scanned(barcode); });
    connect(_clear_pending_btn, &QPushButton::clicked, this, [this] { _clear_pending(); });
    connect(_process_btn, &QPushButton::clicked, this, [this] { _on_process(); });
    connect(_filter_btn, &QPushButton::clicked, this, [this] { _reload_by_button(); });
    connect(_refresh_btn, &QPushButton::clicked, this, [this] { _reload_by_button(); });
    connect(_filter_type, &QComboBox::currentIndexChanged, this,
            [this] { _guarded([this] { _refresh_recent_transactions(); }); });
    connect(_list_receipt_btn, &QPushButton::clicked, this, [this] { _guarded([this] { _on_print_selected_receipt(); }); });
    connect(_transactions_table, &QTableWidget::itemSelectionChanged, this,
            [this] { _list_receipt_btn->setEnabled(!_transactions_table->selectedItems().isEmpty()); });

    // The date field keeps the keys while the operator edits it; Enter or a day chosen in the
    // calendar ends the edit, and the scanner field takes the focus back.
    connect(_filter_date, &QDateEdit::editingFinished, this, [this] { _end_date_edit(); });
    QCalendarWidget* calendar = _filter_date->calendarWidget();
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
        connect(calendar, signal, this, [this] { QTimer::singleShot(0, this, [this] { _end_date_edit(); }); });
}

}  // namespace varnolek::ui::pages
