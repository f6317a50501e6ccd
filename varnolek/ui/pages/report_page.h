// The reports page: summary cards, one tab per report kind with its filters and rich-text preview, and export.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/services/report_service.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
class Session;
}

namespace varnolek::ui::pages {

// Report generation page with various report types.
//
// Every tab keeps the records of its last generation; its export buttons write exactly those
// records, whatever the filters say since. The cards and the category filter are loaded when the
// page is built, each time it is shown and after each generation (a category chosen stays chosen).
// Generations and exports show the busy cursor; an export writes its file on a worker thread while
// a progress dialog shows.
class ReportPage : public QWidget {
    Q_OBJECT

public:
    // Loads the category filter and the cards before it returns; a database error while doing so
    // leaves the constructor.
    ReportPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Reloads the category filter and the cards; a database error reaches the caller.
    void refresh_data();

    // The rows a list preview shows at most; the total line still counts every record.
    static constexpr int PREVIEW_ROW_LIMIT = 100;
    // The persons a search offers at most.
    static constexpr int PERSONNEL_SEARCH_LIMIT = 20;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _setup_ui();
    void _create_summary_cards(QVBoxLayout* layout);
    QFrame* _create_stat_card(const QString& title, const QString& value, const QString& color);
    QWidget* _create_personnel_report_tab();
    QWidget* _create_equipment_report_tab();
    QWidget* _create_transaction_report_tab();
    QWidget* _create_summary_report_tab();
    void _connect_signals();

    void _load_summary();
    void _load_filters();
    // refresh_data for a show or after a generation: a failure is logged, the figures stay.
    void _refresh_quietly();
    void _update_card(QFrame* card, const QString& value);
    void _search_personnel();

    // A failed generation ends without a message (it is logged) and leaves the tab as it was.
    void _run_generation(const QString& failure, const std::function<void(db::Session&)>& fill);
    void _generate_personnel_report();
    static QString _generate_personnel_html(const std::vector<services::HoldingsRecord>& data);
    void _generate_equipment_report();
    static QString _generate_equipment_html(const std::vector<services::EquipmentStatusRecord>& data);
    void _generate_transaction_report();
    static QString _generate_transaction_html(const std::vector<services::TransactionRecord>& data);
    void _generate_summary_report();
    static QString _generate_summary_html(const services::InventorySummary& data);

    void _export_report(const QString& report_type, const QString& format_type);

    db::DatabaseSession* _db_session;
    db::models::User _current_user;

    QFrame* _card_total = nullptr;
    QFrame* _card_out = nullptr;
    QFrame* _card_personnel = nullptr;
    QFrame* _card_today = nullptr;
    QTabWidget* _tabs = nullptr;

    QComboBox* _personnel_filter = nullptr;
    QLineEdit* _personnel_search = nullptr;
    QPushButton* _personnel_search_btn = nullptr;
    QTextEdit* _personnel_preview = nullptr;
    QPushButton* _personnel_generate_btn = nullptr;
    QPushButton* _personnel_excel_btn = nullptr;
    QPushButton* _personnel_pdf_btn = nullptr;

    QComboBox* _equip_category_filter = nullptr;
    QComboBox* _equip_status_filter = nullptr;
    QTextEdit* _equip_preview = nullptr;
    QPushButton* _equip_generate_btn = nullptr;
    QPushButton* _equip_excel_btn = nullptr;
    QPushButton* _equip_pdf_btn = nullptr;

    QDateEdit* _trans_start_date = nullptr;
    QDateEdit* _trans_end_date = nullptr;
    QComboBox* _trans_type_filter = nullptr;
    QTextEdit* _trans_preview = nullptr;
    QPushButton* _trans_generate_btn = nullptr;
    QPushButton* _trans_excel_btn = nullptr;
    QPushButton* _trans_pdf_btn = nullptr;

    QTextEdit* _summary_preview = nullptr;
    QPushButton* _summary_generate_btn = nullptr;
    QPushButton* _summary_excel_btn = nullptr;
    QPushButton* _summary_pdf_btn = nullptr;

    // The records of the last generation of each kind; no value before the first.
    std::optional<std::vector<services::HoldingsRecord>> _personnel_data;
    std::optional<std::vector<services::EquipmentStatusRecord>> _equipment_data;
    std::optional<std::vector<services::TransactionRecord>> _transaction_data;
    std::optional<services::InventorySummary> _summary_data;
};

}  // namespace varnolek::ui::pages
