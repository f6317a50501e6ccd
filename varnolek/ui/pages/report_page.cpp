#include "varnolek/ui/pages/report_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace varnolek::ui::pages {

namespace {

using namespace db::models;
using services::ReportService;
namespace report_types = services::report_types;

const char* const LIST_STYLE =
    "<style>table{border-collapse:collapse;width:100%;}th,td{border:1px solid #ddd;padding:8px;text-align:left;}"
    "th{background-color:#4c69a5;color:white;}</style>";
const char* const GREEN = "#27ae60";
const QString NO_REPORT_YET = QStringLiteral("Önce rapor oluşturun.");
const QString NOTHING_TO_SAVE = QStringLiteral("Raporda kayıt yok; kaydedilecek bir şey bulunmuyor.");

// The export buttons of a tab after a generation: usable when it found records.
void enable_exports(QPushButton* excel, QPushButton* pdf, bool has_rows) {
    enable_with_reason(excel, has_rows, NOTHING_TO_SAVE);
    enable_with_reason(pdf, has_rows, NOTHING_TO_SAVE);
}
const char* const RED = "#e74c3c";

// Every stored or typed value goes into the mark-up escaped, so that it shows literally.
QString esc(const QString& value) { return value.toHtmlEscaped(); }
QString esc(std::int64_t value) { return QString::number(value); }
QString esc(const std::optional<QString>& value) { return value ? value->toHtmlEscaped() : QString(); }

QString cell(const QString& escaped) { return QStringLiteral("<td>") + escaped + QStringLiteral("</td>"); }
QString coloured_cell(const char* colour, const QString& escaped) {
    return QStringLiteral("<td style='color:") + QLatin1String(colour) + QStringLiteral(";'>") + escaped +
           QStringLiteral("</td>");
}

QString remainder_line(std::size_t count) {
    if (count <= static_cast<std::size_t>(ReportPage::PREVIEW_ROW_LIMIT)) return {};
    return QStringLiteral("<p style='color:#666;'>... ve ") +
           QString::number(count - static_cast<std::size_t>(ReportPage::PREVIEW_ROW_LIMIT)) +
           QStringLiteral(" adet daha (Excel/PDF'te tamamı)</p>");
}

QString empty_text(const char* text) {
    return QStringLiteral("<p style='color: #7f8c8d;'>") + QString::fromUtf8(text) + QStringLiteral("</p>");
}

// "Tümü" carries no item data: no filter.
std::optional<std::int64_t> id_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}
std::optional<QString> text_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

QPushButton* make_button(const char* text, const char* colour, const char* member, bool enabled) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    tag_member(button, member);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("background-color: ") + QLatin1String(colour) + QLatin1Char(';'));
    enable_with_reason(button, enabled, NO_REPORT_YET);
    return button;
}

// The tab frame shared by the four tabs: margins, the filter group or the note, preview, buttons.
struct TabFrame {
    QWidget* tab;
    QVBoxLayout* layout;
};

TabFrame make_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    return {tab, layout};
}

QHBoxLayout* add_filter_group(QVBoxLayout* layout) {
    auto* group = new QGroupBox(QStringLiteral("Filtreler"));
    auto* row = new QHBoxLayout(group);
    layout->addWidget(group);
    return row;
}

QTextEdit* add_preview(QVBoxLayout* layout, const char* member) {
    auto* preview = new QTextEdit();
    tag_member(preview, member);
    preview->setReadOnly(true);
    layout->addWidget(preview);
    return preview;
}

void add_button_row(QVBoxLayout* layout, QPushButton* generate, QPushButton* excel, QPushButton* pdf) {
    auto* row = new QHBoxLayout();
    row->addWidget(generate);
    row->addWidget(excel);
    row->addWidget(pdf);
    row->addStretch();
    layout->addLayout(row);
}

}  // namespace

ReportPage::ReportPage(db::DatabaseSession& db_session, const User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    _load_summary();
}

void ReportPage::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout();
    auto* title = make_page_title(QStringLiteral("Raporlar"));
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    _create_summary_cards(layout);

    _tabs = new QTabWidget();
    tag_member(_tabs, "_tabs");
    _tabs->addTab(_create_personnel_report_tab(), QStringLiteral("📋 Personel Zimmet"));
    _tabs->addTab(_create_equipment_report_tab(), QStringLiteral("📦 Ekipman Durumu"));
    _tabs->addTab(_create_transaction_report_tab(), QStringLiteral("📊 İşlem Geçmişi"));
    _tabs->addTab(_create_summary_report_tab(), QStringLiteral("📈 Envanter Özeti"));
    layout->addWidget(_tabs);
}

void ReportPage::_create_summary_cards(QVBoxLayout* layout) {
    auto* grid = new QGridLayout();
    grid->setSpacing(15);
    _card_total = _create_stat_card(QStringLiteral("Toplam Ekipman"), QStringLiteral("0"), QStringLiteral("#3498db"));
    _card_out = _create_stat_card(QStringLiteral("Dışarıda"), QStringLiteral("0"), QStringLiteral("#e74c3c"));
    _card_personnel = _create_stat_card(QStringLiteral("Aktif Personel"), QStringLiteral("0"), QStringLiteral("#27ae60"));
    _card_today = _create_stat_card(QStringLiteral("Bugün İşlem"), QStringLiteral("0"), QStringLiteral("#f39c12"));
    tag_member(_card_total, "_card_total");
    tag_member(_card_out, "_card_out");
    tag_member(_card_personnel, "_card_personnel");
    tag_member(_card_today, "_card_today");
    grid->addWidget(_card_total, 0, 0);
    grid->addWidget(_card_out, 0, 1);
    grid->addWidget(_card_personnel, 0, 2);
    grid->addWidget(_card_today, 0, 3);
    layout->addLayout(grid);
}

QFrame* ReportPage::_create_stat_card(const QString& title, const QString& value, const QString& color) {
    auto* card = new QFrame();
    card->setMinimumHeight(80);
    card->setStyleSheet(QStringLiteral("QFrame { background-color: ") + color +
                        QStringLiteral("; border-radius: 8px; } QLabel { color: white; background: transparent; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 10, 15, 10);

    auto* value_label = new QLabel(value);
    value_label->setObjectName(QStringLiteral("card_value_") + title);
    value_label->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold;"));
    value_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(value_label);

    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);
    return card;
}

QWidget* ReportPage::_create_personnel_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    filters->addWidget(new QLabel(QStringLiteral("Personel:")));
    _personnel_filter = tag_member(new QComboBox(), "_personnel_filter");
    _personnel_filter->setMinimumWidth(200);
    _personnel_filter->addItem(QStringLiteral("Tümü"));
    filters->addWidget(_personnel_filter);
    _personnel_search = tag_member(new QLineEdit(), "_personnel_search");
    _personnel_search->setPlaceholderText(QStringLiteral("Personel ara..."));
    _personnel_search->setMaximumWidth(200);
    filters->addWidget(_personnel_search);
    _personnel_search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "_personnel_search_btn");
    filters->addWidget(_personnel_search_btn);
    filters->addStretch();

    _personnel_preview = add_preview(frame.layout, "_personnel_preview");
    _personnel_generate_btn = make_button("Rapor Oluştur", "#4c69a5", "_personnel_generate_btn", true);
    _personnel_excel_btn = make_button("Excel İndir", "#27ae60", "_personnel_excel_btn", false);
    _personnel_pdf_btn = make_button("PDF İndir", "#e74c3c", "_personnel_pdf_btn", false);
    add_button_row(frame.layout, _personnel_generate_btn, _personnel_excel_btn, _personnel_pdf_btn);
    return frame.tab;
}

QWidget* ReportPage::_create_equipment_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    filters->addWidget(new QLabel(QStringLiteral("Kategori:")));
    _equip_category_filter = tag_member(new QComboBox(), "_equip_category_filter");
    _equip_category_filter->setMinimumWidth(150);
    _equip_category_filter->addItem(QStringLiteral("Tümü"));
    filters->addWidget(_equip_category_filter);

    filters->addWidget(new QLabel(QStringLiteral("Durum:")));
    _equip_status_filter = tag_member(new QComboBox(), "_equip_status_filter");
    _equip_status_filter->setMinimumWidth(120);
    _equip_status_filter->addItem(QStringLiteral("Tümü"));
    _equip_status_filter->addItem(QStringLiteral("Aktif"), QString::fromLatin1(EquipmentStatus::AKTIF));
    _equip_status_filter->addItem(QStringLiteral("Arızalı"), QString::fromLatin1(EquipmentStatus::ARIZALI));
    _equip_status_filter->addItem(QStringLiteral("Hurda"), QString::fromLatin1(EquipmentStatus::HURDA));
    _equip_status_filter->addItem(QStringLiteral("Kayıp"), QString::fromLatin1(EquipmentStatus::KAYIP));
    filters->addWidget(_equip_status_filter);
    filters->addStretch();

    _equip_preview = add_preview(frame.layout, "_equip_preview");
    _equip_generate_btn = make_button("Rapor Oluştur", "#4c69a5", "_equip_generate_btn", true);
    _equip_excel_btn = make_button("Excel İndir", "#27ae60", "_equip_excel_btn", false);
    _equip_pdf_btn = make_button("PDF İndir", "#e74c3c", "_equip_pdf_btn", false);
    add_button_row(frame.layout, _equip_generate_btn, _equip_excel_btn, _equip_pdf_btn);
    return frame.tab;
}

QWidget* ReportPage::_create_transaction_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    // The period is fixed here, from the day the page is built.
    const QDate today = utils::now().date();

    filters->addWidget(new QLabel(QStringLiteral("Başlangıç:")));
    _trans_start_date = tag_member(new QDateEdit(), "_trans_start_date");
    _trans_start_date->setCalendarPopup(true);
    _trans_start_date->setDate(today.addDays(-30));
    _trans_start_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    filters->addWidget(_trans_start_date);

    filters->addWidget(new QLabel(QStringLiteral("Bitiş:")));
    _trans_end_date = tag_member(new QDateEdit(), "_trans_end_date");
    _trans_end_date->setCalendarPopup(true);
    _trans_end_date->setDate(today);
    _trans_end_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    filters->addWidget(_trans_end_date);

    filters->addWidget(new QLabel(QStringLiteral("İşlem Tipi:")));
    _trans_type_filter = tag_member(new QComboBox(), "_trans_type_filter");
    _trans_type_filter->setMinimumWidth(100);
    _trans_type_filter->addItem(QStringLiteral("Tümü"));
    _trans_type_filter->addItem(QStringLiteral("Çıkış"), QString::fromLatin1(TransactionType::CIKIS));
    _trans_type_filter->addItem(QStringLiteral("Giriş"), QString::fromLatin1(TransactionType::GIRIS));
    filters->addWidget(_trans_type_filter);
    filters->addStretch();

    _trans_preview = add_preview(frame.layout, "_trans_preview");
    _trans_generate_btn = make_button("Rapor Oluştur", "#4c69a5", "_trans_generate_btn", true);
    _trans_excel_btn = make_button("Excel İndir", "#27ae60", "_trans_excel_btn", false);
    _trans_pdf_btn = make_button("PDF İndir", "#e74c3c", "_trans_pdf_btn", false);
    add_button_row(frame.layout, _trans_generate_btn, _trans_excel_btn, _trans_pdf_btn);
    return frame.tab;
}

QWidget* ReportPage::_create_summary_report_tab() {
    const TabFrame frame = make_tab();
    auto* note = new QLabel(QStringLiteral("Envanter özeti raporu, tüm sistemin anlık durumunu gösterir."));
    tag_member(note, "_summary_note");
    note->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    frame.layout->addWidget(note);

    _summary_preview = add_preview(frame.layout, "_summary_preview");
    _summary_generate_btn = make_button("Rapor Oluştur", "#4c69a5", "_summary_generate_btn", true);
    _summary_excel_btn = make_button("Excel İndir", "#27ae60", "_summary_excel_btn", false);
    _summary_pdf_btn = make_button("PDF İndir", "#e74c3c", "_summary_pdf_btn", false);
    add_button_row(frame.layout, _summary_generate_btn, _summary_excel_btn, _summary_pdf_btn);
    return frame.tab;
}

void ReportPage::_connect_signals() {
    connect(_personnel_search_btn, &QPushButton::clicked, this, [this] { _search_personnel(); });
    connect(_personnel_search, &QLineEdit::returnPressed, this, [this] { _search_personnel(); });

    connect(_personnel_generate_btn, &QPushButton::clicked, this, [this] { _generate_personnel_report(); });
    connect(_personnel_excel_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::PERSONNEL_EQUIPMENT), QStringLiteral("excel")); });
    connect(_personnel_pdf_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::PERSONNEL_EQUIPMENT), QStringLiteral("pdf")); });

    connect(_equip_generate_btn, &QPushButton::clicked, this, [this] { _generate_equipment_report(); });
    connect(_equip_excel_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::EQUIPMENT_STATUS), QStringLiteral("excel")); });
    connect(_equip_pdf_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::EQUIPMENT_STATUS), QStringLiteral("pdf")); });

    connect(_trans_generate_btn, &QPushButton::clicked, this, [this] { _generate_transaction_report(); });
    connect(_trans_excel_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::TRANSACTIONS), QStringLiteral("excel")); });
    connect(_trans_pdf_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::TRANSACTIONS), QStringLiteral("pdf")); });

    connect(_summary_generate_btn, &QPushButton::clicked, this, [this] { _generate_summary_report(); });
    connect(_summary_excel_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::INVENTORY_SUMMARY), QStringLiteral("excel")); });
    connect(_summary_pdf_btn, &QPushButton::clicked, this,
            [this] { _export_report(QString::fromLatin1(report_types::INVENTORY_SUMMARY), QStringLiteral("pdf")); });
}

void ReportPage::refresh_data() { _load_summary(); }

void ReportPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Items, people and categories change on the other pages while this one is hidden.
    if (!event->spontaneous()) _refresh_quietly();
}

void ReportPage::_refresh_quietly() {
    try {
        _load_summary();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Report page figures could not be refreshed: ") + error_text(std::current_exception()));
    }
}

void ReportPage::_load_summary() {
    _load_filters();
    _db_session->get_session([&](db::Session& s) {
        const services::InventorySummary summary = ReportService(s, _current_user).get_inventory_summary();
        _update_card(_card_total, QString::number(summary.total_equipment));
        _update_card(_card_out, QString::number(summary.equipment_out));
        _update_card(_card_personnel, QString::number(summary.active_personnel));
        _update_card(_card_today, QString::number(summary.today_checkouts + summary.today_checkins));
    });
}

void ReportPage::_load_filters() {
    _db_session->get_session([&](db::Session& s) {
        const std::vector<EquipmentCategory> categories = services::CategoryService(s, _current_user).get_all();
        const QVariant chosen = _equip_category_filter->currentData();
        _equip_category_filter->clear();
        _equip_category_filter->addItem(QStringLiteral("Tümü"));
        for (const EquipmentCategory& category : categories)
            _equip_category_filter->addItem(category.name, QVariant::fromValue<qlonglong>(category.id));
        // A category removed meanwhile leaves "Tümü".
        if (chosen.isValid()) _equip_category_filter->setCurrentIndex(std::max(0, _equip_category_filter->findData(chosen)));
    });
}

void ReportPage::_update_card(QFrame* card, const QString& value) {
    // The value label is the one whose own style sheet sets the large font; the title's does not.
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->styleSheet().contains(QLatin1String("24pt"))) {
            label->setText(value);
            return;
        }
    }
}

void ReportPage::_search_personnel() {
    const QString query = _personnel_search->text().trimmed();
    if (query.isEmpty()) return;
    _personnel_filter->clear();
    _personnel_filter->addItem(QStringLiteral("Tümü"));
    try {
        _db_session->get_session([&](db::Session& s) {
            const std::vector<Personnel> found = services::PersonnelService(s, _current_user).search(query, false);
            const std::size_t shown = std::min(found.size(), static_cast<std::size_t>(PERSONNEL_SEARCH_LIMIT));
            for (std::size_t i = 0; i < shown; ++i)
                _personnel_filter->addItem(found[i].sicil_no + QStringLiteral(" - ") + found[i].full_name(),
                                           QVariant::fromValue<qlonglong>(found[i].id));
        });
    } catch (...) {
        LOG_ERROR(QStringLiteral("Personnel search for the holdings report failed: ") + error_text(std::current_exception()));
    }
}

// Each generation builds its preview before anything on the tab changes, so that a failure leaves
// the preview, the buttons and the exported records agreeing with each other.
void ReportPage::_generate_personnel_report() {
    const BusyCursor busy;
    try {
        const std::optional<std::int64_t> personnel_id = id_of(_personnel_filter);
        _db_session->get_session([&](db::Session& s) {
            std::vector<services::HoldingsRecord> data =
                ReportService(s, _current_user).get_personnel_equipment_report(personnel_id);
            const bool has_rows = !data.empty();
            const QString html = has_rows ? _generate_personnel_html(data) : empty_text("Zimmetli ekipman bulunamadı.");
            _personnel_data = std::move(data);
            _personnel_preview->setHtml(html);
            enable_exports(_personnel_excel_btn, _personnel_pdf_btn, has_rows);
        });
    } catch (...) {
        LOG_ERROR(QStringLiteral("Holdings report failed: ") + error_text(std::current_exception()));
        return;
    }
    _refresh_quietly();
}

QString ReportPage::_generate_personnel_html(const std::vector<services::HoldingsRecord>& data) {
    QString html = QLatin1String(LIST_STYLE);
    for (const services::HoldingsRecord& person : data) {
        html += QStringLiteral("<h3>") + esc(person.full_name) + QStringLiteral(" (") + esc(person.sicil_no) +
                QStringLiteral(")</h3>");
        const bool has_rank = person.rutbe && !person.rutbe->isEmpty();
        const bool has_unit = person.birim && !person.birim->isEmpty();
        if (has_rank || has_unit)
            html += QStringLiteral("<p style='color:#666;'>") + esc(person.rutbe) + QStringLiteral(" | ") +
                    esc(person.birim) + QStringLiteral("</p>");
        html += QStringLiteral(
            "<table><tr><th>Barkod</th><th>Ekipman</th><th>Kategori</th><th>Çıkış Tarihi</th></tr>");
        for (const services::HeldItemRecord& item : person.equipment)
            html += QStringLiteral("<tr>") + cell(esc(item.barcode)) + cell(esc(item.name)) + cell(esc(item.category)) +
                    cell(esc(item.checkout_date.strftime(QStringLiteral("%d.%m.%Y")))) + QStringLiteral("</tr>");
        html += QStringLiteral("</table><br>");
    }
    return html;
}

void ReportPage::_generate_equipment_report() {
    const BusyCursor busy;
    try {
        const std::optional<std::int64_t> category_id = id_of(_equip_category_filter);
        const std::optional<QString> status = text_of(_equip_status_filter);
        _db_session->get_session([&](db::Session& s) {
            std::vector<services::EquipmentStatusRecord> data =
                ReportService(s, _current_user).get_equipment_status_report(category_id, status);
            const bool has_rows = !data.empty();
            const QString html = has_rows ? _generate_equipment_html(data) : empty_text("Ekipman bulunamadı.");
            _equipment_data = std::move(data);
            _equip_preview->setHtml(html);
            enable_exports(_equip_excel_btn, _equip_pdf_btn, has_rows);
        });
    } catch (...) {
        LOG_ERROR(QStringLiteral("Equipment status report failed: ") + error_text(std::current_exception()));
        return;
    }
    _refresh_quietly();
}

QString ReportPage::_generate_equipment_html(const std::vector<services::EquipmentStatusRecord>& data) {
    QString html = QLatin1String(LIST_STYLE);
    html += QStringLiteral("<p><b>Toplam: ") + QString::number(data.size()) + QStringLiteral(" ekipman</b></p>");
    html += QStringLiteral(
        "<table><tr><th>Barkod</th><th>Kategori</th><th>Ekipman</th><th>Durum</th><th>Zimmetli</th></tr>");
    const std::size_t shown = std::min(data.size(), static_cast<std::size_t>(PREVIEW_ROW_LIMIT));
    for (std::size_t i = 0; i < shown; ++i) {
        const services::EquipmentStatusRecord& item = data[i];
        const char* colour = item.status == QLatin1String(EquipmentStatus::AKTIF) ? GREEN : RED;
        html += QStringLiteral("<tr>") + cell(esc(item.barcode)) + cell(esc(item.category)) + cell(esc(item.name)) +
                coloured_cell(colour, esc(item.status)) + cell(esc(item.holder)) + QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    html += remainder_line(data.size());
    return html;
}

void ReportPage::_generate_transaction_report() {
    const BusyCursor busy;
    try {
        // The whole of both days: from the first to the last microsecond, like the stored stamps.
        const utils::LocalDateTime start(_trans_start_date->date(), QTime(0, 0, 0), 0);
        const utils::LocalDateTime end(_trans_end_date->date(), QTime(23, 59, 59), 999999);
        const std::optional<QString> type = text_of(_trans_type_filter);
        _db_session->get_session([&](db::Session& s) {
            std::vector<services::TransactionRecord> data =
                ReportService(s, _current_user).get_transaction_report(start, end, type);
            const bool has_rows = !data.empty();
            const QString html = has_rows ? _generate_transaction_html(data) : empty_text("İşlem bulunamadı.");
            _transaction_data = std::move(data);
            _trans_preview->setHtml(html);
            enable_exports(_trans_excel_btn, _trans_pdf_btn, has_rows);
        });
    } catch (...) {
        LOG_ERROR(QStringLiteral("Transaction report failed: ") + error_text(std::current_exception()));
        return;
    }
    _refresh_quietly();
}

QString ReportPage::_generate_transaction_html(const std::vector<services::TransactionRecord>& data) {
    QString html = QLatin1String(LIST_STYLE);
    html += QStringLiteral("<p><b>Toplam: ") + QString::number(data.size()) + QStringLiteral(" işlem</b></p>");
    html += QStringLiteral(
        "<table><tr><th>Tarih</th><th>İşlem</th><th>Barkod</th><th>Personel</th><th>Operatör</th></tr>");
    const std::size_t shown = std::min(data.size(), static_cast<std::size_t>(PREVIEW_ROW_LIMIT));
    for (std::size_t i = 0; i < shown; ++i) {
        const services::TransactionRecord& t = data[i];
        const char* colour = t.type == QLatin1String(TransactionType::CIKIS) ? RED : GREEN;
        html += QStringLiteral("<tr>") + cell(esc(t.timestamp.strftime(QStringLiteral("%d.%m.%Y %H:%M")))) +
                coloured_cell(colour, esc(t.type_display)) + cell(esc(t.barcode)) + cell(esc(t.personnel_name)) +
                cell(esc(t.operator_name)) + QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    html += remainder_line(data.size());
    return html;
}

void ReportPage::_generate_summary_report() {
    const BusyCursor busy;
    try {
        _db_session->get_session([&](db::Session& s) {
            services::InventorySummary data = ReportService(s, _current_user).get_inventory_summary();
            const QString html = _generate_summary_html(data);
            _summary_data = std::move(data);
            _summary_preview->setHtml(html);
            enable_exports(_summary_excel_btn, _summary_pdf_btn, true);
        });
    } catch (...) {
        LOG_ERROR(QStringLiteral("Inventory summary report failed: ") + error_text(std::current_exception()));
        return;
    }
    _refresh_quietly();
}

QString ReportPage::_generate_summary_html(const services::InventorySummary& data) {
    const auto row = [](const char* label, std::int64_t value) {
        return QStringLiteral("<tr><td><b>") + QString::fromUtf8(label) + QStringLiteral("</b></td><td>") + esc(value) +
               QStringLiteral("</td></tr>");
    };
    QString html = QStringLiteral(
        "<style>table{border-collapse:collapse;margin-bottom:20px;}th,td{border:1px solid #ddd;padding:8px;"
        "text-align:left;}th{background-color:#4c69a5;color:white;}</style><h3>Genel İstatistikler</h3><table>");
    html += row("Toplam Ekipman", data.total_equipment);
    html += row("Dışarıda Ekipman", data.equipment_out);
    html += row("Toplam Personel", data.total_personnel);
    html += row("Aktif Personel", data.active_personnel);
    html += QStringLiteral("</table><h3>Bugünkü İşlemler</h3><table>");
    html += row("Çıkış", data.today_checkouts);
    html += row("Giriş", data.today_checkins);
    html += QStringLiteral("</table><h3>Ekipman Durumları</h3><table>");
    for (const auto& [status, count] : data.status_counts)
        html += QStringLiteral("<tr><td>") + esc(services::status_label(status)) + QStringLiteral("</td><td>") +
                esc(count) + QStringLiteral("</td></tr>");
    html += QStringLiteral("</table><h3>Kategori Dağılımı</h3><table>");
    for (const auto& [category, count] : data.category_counts)
        html += QStringLiteral("<tr><td>") + esc(category) + QStringLiteral("</td><td>") + esc(count) +
                QStringLiteral("</td></tr>");
    html += QStringLiteral("</table>");
    return html;
}

void ReportPage::_export_report(const QString& report_type, const QString& format_type) {
    std::optional<services::ReportData> data;
    QString title;
    if (report_type == QLatin1String(report_types::PERSONNEL_EQUIPMENT)) {
        if (_personnel_data && !_personnel_data->empty()) data = *_personnel_data;
        title = QStringLiteral("Personel Zimmet Raporu");
    } else if (report_type == QLatin1String(report_types::EQUIPMENT_STATUS)) {
        if (_equipment_data && !_equipment_data->empty()) data = *_equipment_data;
        title = QStringLiteral("Ekipman Durum Raporu");
    } else if (report_type == QLatin1String(report_types::TRANSACTIONS)) {
        if (_transaction_data && !_transaction_data->empty()) data = *_transaction_data;
        title = QStringLiteral("İşlem Geçmişi Raporu");
    } else if (report_type == QLatin1String(report_types::INVENTORY_SUMMARY)) {
        if (_summary_data) data = *_summary_data;
        title = QStringLiteral("Envanter Özeti Raporu");
    }
    if (!data) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önce rapor oluşturun."));
        return;
    }

    const QString stamp = utils::now().strftime(QStringLiteral("%Y%m%d_%H%M%S"));
    const bool excel = format_type == QLatin1String("excel");
    const QString extension = excel ? QStringLiteral("xlsx") : QStringLiteral("pdf");
    const QString filter = excel ? QStringLiteral("Excel Dosyası (*.xlsx)") : QStringLiteral("PDF Dosyası (*.pdf)");
    const QString default_name = report_type + QLatin1Char('_') + stamp + QLatin1Char('.') + extension;

    const QString path = ask_save_path(this, QStringLiteral("Raporu Kaydet"), default_name, filter, extension);
    if (path.isEmpty()) return;

    // A large report takes seconds to write: the file is written on a worker thread, with the
    // program's own connection for it, while a progress dialog keeps the window waiting.
    struct Outcome {
        bool done = false;
        bool refused = false;  // a refusal meant for the user, shown as it is
        QString message;
    };
    db::DatabaseSession* database = _db_session;
    const db::models::User user = _current_user;
    const auto payload = std::make_shared<const services::ReportData>(std::move(*data));
    const auto write = [database, user, report_type, payload, path, title, excel]() {
        Outcome outcome;
        try {
            database->get_session([&](db::Session& s) {
                const ReportService service(s, user);
                if (excel)
                    service.export_to_excel(report_type, *payload, path);
                else
                    service.export_to_pdf(report_type, *payload, path, title);
            });
            outcome.done = true;
        } catch (const services::Refusal& e) {
            outcome.refused = true;
            outcome.message = e.message();
        } catch (...) {
            outcome.message = error_text(std::current_exception());
        }
        return outcome;
    };
    Outcome outcome;
    {
        const BusyCursor busy;
        QProgressDialog progress(QStringLiteral("Rapor kaydediliyor..."), QString(), 0, 0, this);
        progress.setWindowTitle(QStringLiteral("Rapor"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        QFutureWatcher<Outcome> watcher;
        QEventLoop loop;
        connect(&watcher, &QFutureWatcher<Outcome>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(write));
        if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        outcome = watcher.result();
    }
    if (outcome.refused) {
        prompts::warning(this, QStringLiteral("Uyarı"), outcome.message);
        return;
    }
    if (!outcome.done) {
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Rapor kaydedilemedi:\n") + outcome.message);
        return;
    }
    // The file is written, so nothing after this may call it a failure.
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Rapor kaydedildi:\n") + path);
}

}  // namespace varnolek::ui::pages
