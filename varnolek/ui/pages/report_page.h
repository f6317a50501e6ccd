// The reports page: summary cards, one tab per report kind with its filters and rich-text preview, and export.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/services/report_service.h"
#include "varnolek/ui/background_job.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTextDocument;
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
// records, whatever the filters say since. The category filter is loaded each time the page is
// shown and after each generation (a category chosen stays chosen), and so are the cards, on a
// worker: they show "…" until their first figures are in. A report is read on a worker while its
// tab says so on its busy line and the rest of the page stays usable; its button waits for it. An
// export writes its file on a worker thread while a progress dialog shows; it writes the records
// the page keeps, not a copy of them.
class ReportPage : public QWidget {
    Q_OBJECT

public:
    // Loads the category filter (a database error leaves the constructor); the cards are read
    // when the page is shown.
    ReportPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Reloads the category filter, then the cards on a worker; a database error while reading the
    // categories reaches the caller, one while reading the cards is logged.
    void refresh_data();

    // Returns once the cards being read and every report being generated are shown (for a caller
    // that needs them at once).
    void wait_for_figures();

    // The most table rows a PDF export takes (services::PDF_ROW_LIMIT until set otherwise); a
    // longer report is refused before the save dialog opens.
    void set_pdf_row_limit(std::size_t rows) { _pdf_row_limit = rows; }

    // The rows a list preview shows at most; the total line still counts every record.
    static constexpr int PREVIEW_ROW_LIMIT = 100;
    // The item rows the holdings preview shows at most; the line after them counts the people and
    // items left out.
    static constexpr int HOLDINGS_PREVIEW_ITEM_LIMIT = 1000;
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

    // One report tab's outputs and the job that reads its report.
    struct ReportTab {
        QTextEdit* preview;
        QPushButton* generate;
        QPushButton* excel;
        QPushButton* pdf;
        QLabel* busy;
        std::shared_ptr<const services::ReportData>* data;
        BackgroundJob* job;
    };
    // What a generation hands back from its worker: the records, the preview's mark-up built from
    // them and, made from that on the worker too, the preview's document, so that the page's thread
    // only lays it out.
    struct Generated {
        std::shared_ptr<const services::ReportData> data;
        QString html;
        bool has_rows = true;
        std::unique_ptr<QTextDocument> document;
    };
    // Runs `query` on a worker, in a unit of work of its own, while the tab's busy line shows and
    // its button waits; then shows the result. A tab still generating starts nothing. A failed
    // generation ends without a message (it is logged under `failure`) and leaves the tab as it was.
    void _run_generation(const ReportTab& tab, const QString& failure,
                         std::function<Generated(services::ReportService&)> query);
    void _set_generating(const ReportTab& tab, bool generating);
    void _generate_personnel_report();
    static QString _generate_personnel_html(const std::vector<services::HoldingsRecord>& data);
    void _generate_equipment_report();
    static QString _generate_equipment_html(const std::vector<services::EquipmentStatusRecord>& data);
    void _generate_transaction_report();
    static QString _generate_transaction_html(const services::TransactionRows& data);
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

    QLabel* _personnel_busy = nullptr;
    QLabel* _equip_busy = nullptr;
    QLabel* _trans_busy = nullptr;
    QLabel* _summary_busy = nullptr;

    // The records of the last generation of each kind, shared with an export that writes them;
    // none before the first.
    std::shared_ptr<const services::ReportData> _personnel_data;
    std::shared_ptr<const services::ReportData> _equipment_data;
    std::shared_ptr<const services::ReportData> _transaction_data;
    std::shared_ptr<const services::ReportData> _summary_data;

    std::size_t _pdf_row_limit = services::PDF_ROW_LIMIT;

    BackgroundJob _cards_job{this};
    BackgroundJob _personnel_job{this};
    BackgroundJob _equipment_job{this};
    BackgroundJob _transaction_job{this};
    BackgroundJob _summary_job{this};
};

}  // namespace varnolek::ui::pages
