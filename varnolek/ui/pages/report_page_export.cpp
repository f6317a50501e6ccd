// The reports page's export: the records of a tab's last generation written to XLSX or PDF on a
// worker thread while a progress dialog keeps the window waiting.
#include "varnolek/ui/pages/report_page.h"

#include "varnolek/db/session.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/progress_job.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/clock.h"

#include <QDir>

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <variant>

namespace varnolek::ui::pages {

using services::ReportService;
namespace report_types = services::report_types;

namespace {

struct Outcome {
    bool done = false;
    bool refused = false;  // a refusal meant for the user, shown as it is
    QString message;
};

// Runs `write` on a thread of its own under the program's progress dialog, and returns its
// outcome once it has ended.
Outcome run_with_progress(QWidget* parent, const std::function<Outcome()>& write) {
    Outcome outcome;
    run_job(parent, QStringLiteral("Rapor kaydediliyor..."), [&](utils::JobControl&) { outcome = write(); }, false);
    return outcome;
}

// A list with records, or a summary.
bool has_records(const services::ReportData& data) {
    return std::visit(
        [](const auto& records) {
            if constexpr (std::is_same_v<std::decay_t<decltype(records)>, services::InventorySummary>)
                return true;
            else
                return !records.empty();
        },
        data);
}

}  // namespace

void ReportPage::_export_report(const QString& report_type, const QString& format_type) {
    // The records the tab keeps, shared with the worker that writes them, not copied.
    std::shared_ptr<const services::ReportData> payload;
    QString title;
    if (report_type == QLatin1String(report_types::PERSONNEL_EQUIPMENT)) {
        payload = _personnel_data;
        title = QStringLiteral("Personel Zimmet Raporu");
    } else if (report_type == QLatin1String(report_types::EQUIPMENT_STATUS)) {
        payload = _equipment_data;
        title = QStringLiteral("Ekipman Durum Raporu");
    } else if (report_type == QLatin1String(report_types::TRANSACTIONS)) {
        payload = _transaction_data;
        title = QStringLiteral("İşlem Geçmişi Raporu");
    } else if (report_type == QLatin1String(report_types::INVENTORY_SUMMARY)) {
        payload = _summary_data;
        title = QStringLiteral("Envanter Özeti Raporu");
    }
    if (!payload || !has_records(*payload)) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önce rapor oluşturun."));
        return;
    }

    const bool excel = format_type == QLatin1String("excel");
    // A document too long to lay out is refused before the user chooses where to put it.
    if (!excel)
        if (const auto refusal = ReportService::pdf_row_refusal(report_type, *payload, _pdf_row_limit)) {
            prompts::warning(this, QStringLiteral("Uyarı"), *refusal);
            return;
        }

    const QString stamp = utils::now().strftime(QStringLiteral("%Y%m%d_%H%M%S"));
    const QString extension = excel ? QStringLiteral("xlsx") : QStringLiteral("pdf");
    const QString filter = excel ? QStringLiteral("Excel Dosyası (*.xlsx)") : QStringLiteral("PDF Dosyası (*.pdf)");
    const QString default_name = report_type + QLatin1Char('_') + stamp + QLatin1Char('.') + extension;

    const QString path = ask_save_path(this, QStringLiteral("Raporu Kaydet"), default_name, filter, extension);
    if (path.isEmpty()) return;

    // A large report takes seconds to write: the file is written on a worker thread, with the
    // program's own connection for it, while a progress dialog keeps the window waiting.
    db::DatabaseSession* database = _db_session;
    const db::models::User user = _current_user;
    const std::size_t pdf_row_limit = _pdf_row_limit;
    const auto write = [database, user, report_type, payload, path, title, excel, pdf_row_limit]() {
        Outcome outcome;
        try {
            database->get_session([&](db::Session& s) {
                const ReportService service(s, user);
                if (excel)
                    service.export_to_excel(report_type, *payload, path);
                else
                    service.export_to_pdf(report_type, *payload, path, title, pdf_row_limit);
            });
            outcome.done = true;
        } catch (const services::Refusal& e) {
            outcome.refused = true;
            outcome.message = e.message();
        } catch (const std::bad_alloc&) {
            outcome.message = QStringLiteral("Rapor için yeterli bellek yok.");
        } catch (...) {
            outcome.message = error_text(std::current_exception());
        }
        return outcome;
    };
    const Outcome outcome = run_with_progress(this, write);
    if (outcome.refused) {
        prompts::warning(this, QStringLiteral("Uyarı"), outcome.message);
        return;
    }
    if (!outcome.done) {
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Rapor kaydedilemedi:\n") + outcome.message);
        return;
    }
    // The file is written, so nothing after this may call it a failure.
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Rapor kaydedildi:\n") + QDir::toNativeSeparators(path));
}

}  // namespace varnolek::ui::pages
