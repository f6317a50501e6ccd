// The armoury's four reports (holdings, equipment status, transactions, inventory summary) and their XLSX and PDF export.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/utils/clock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
}

namespace varnolek::db {
class Session;
}

namespace varnolek::services {

// The report kinds, as the reports page passes them to the export operations.
namespace report_types {
inline constexpr const char* PERSONNEL_EQUIPMENT = "personnel_equipment";
inline constexpr const char* EQUIPMENT_STATUS = "equipment_status";
inline constexpr const char* TRANSACTIONS = "transactions";
inline constexpr const char* INVENTORY_SUMMARY = "inventory_summary";
}  // namespace report_types

// One item a person holds.
struct HeldItemRecord {
    std::int64_t equipment_id = 0;
    QString barcode;
    QString name;      // brand and model, or the barcode when both are empty
    QString category;  // "-" when the item has no category
    std::optional<QString> serial_no;
    utils::LocalDateTime checkout_date;  // the issue through which the person holds the item
};

// One person who holds at least one item, with those items.
struct HoldingsRecord {
    std::int64_t personnel_id = 0;
    QString sicil_no;
    QString full_name;  // first name and surname, with " (pasif)" after them for a passive person
    std::optional<QString> rutbe;
    std::optional<QString> birim;
    bool is_active = true;
    std::vector<HeldItemRecord> equipment;
    std::int64_t equipment_count = 0;
};

// One item with its stored status and current holder.
struct EquipmentStatusRecord {
    std::int64_t equipment_id = 0;
    QString barcode;
    QString category;  // "-" when the item has no category
    QString name;
    std::optional<QString> serial_no;
    QString status;  // the stored durum, unchanged
    std::optional<QString> location;
    QString holder;        // the holder's display name, or "Depoda"
    QString holder_sicil;  // the holder's service number, or "-"
    std::int64_t accessory_count = 0;
};

// One issue or return.
struct TransactionRecord {
    std::int64_t transaction_id = 0;
    utils::LocalDateTime timestamp;
    QString type;          // as stored: "CIKIS" or "GIRIS"
    QString type_display;  // "Çıkış" for "CIKIS", "Giriş" otherwise
    QString barcode;
    QString equipment_name;
    QString personnel_name;   // "-" without a person
    QString personnel_sicil;  // "-" without a person
    QString operator_name;    // the operator user's full name
    std::optional<QString> note;
    std::optional<QString> location;
};

// Counts keyed by text, in a fixed order.
using CountList = std::vector<std::pair<QString, std::int64_t>>;

struct InventorySummary {
    std::int64_t total_equipment = 0;   // the sum of status_counts
    CountList status_counts;            // "aktif", "arizali", "hurda", "kayip", zeros included
    CountList category_counts;          // every category by name, zeros included
    std::int64_t total_personnel = 0;
    std::int64_t active_personnel = 0;
    std::int64_t equipment_out = 0;     // items whose latest transaction is an issue
    std::int64_t today_checkouts = 0;
    std::int64_t today_checkins = 0;
    utils::LocalDateTime generated_at;
};

// The data of one report, as a query returned it and as the export operations take it back.
using ReportData = std::variant<std::vector<HoldingsRecord>, std::vector<EquipmentStatusRecord>,
                                std::vector<TransactionRecord>, InventorySummary>;

// What an export gives back: the path it wrote, or the whole file when no path was given.
using ExportResult = std::variant<QString, QByteArray>;

// Display label of a stored status ("arizali" → "Arızalı"); a value without a label comes back unchanged.
QString status_label(const QString& status);

// Built per unit of work. The queries only read, through the session's connection; the exports read
// neither the database nor the user. Errors of the database pass to the caller unchanged.
class ReportService {
public:
    // `current_user` is kept for the page's sake; no report depends on who asks.
    explicit ReportService(db::Session& session, std::optional<db::models::User> current_user = std::nullopt);

    // Everyone holding items now, a passive person too (" (pasif)" after the name), by surname then
    // first name; 0 or no value means every person.
    std::vector<HoldingsRecord> get_personnel_equipment_report(std::optional<std::int64_t> personnel_id = std::nullopt);
    // Every item by category name then barcode; 0, no value and "" mean no filter.
    std::vector<EquipmentStatusRecord> get_equipment_status_report(std::optional<std::int64_t> category_id = std::nullopt,
                                                                   const std::optional<QString>& status = std::nullopt);
    // Issues and returns, newest first. Bounds are inclusive to the microsecond; 0, no value and "" mean no filter.
    std::vector<TransactionRecord> get_transaction_report(const std::optional<utils::LocalDateTime>& start_date = std::nullopt,
                                                          const std::optional<utils::LocalDateTime>& end_date = std::nullopt,
                                                          const std::optional<QString>& transaction_type = std::nullopt,
                                                          std::optional<std::int64_t> personnel_id = std::nullopt,
                                                          std::optional<std::int64_t> equipment_id = std::nullopt);
    InventorySummary get_inventory_summary();

    // One-sheet workbook. With a non-empty path the file is written atomically and the path returned;
    // otherwise the bytes. An unknown report type gives one empty sheet "Sheet". Throws
    // exporting::XlsxError on a text a cell cannot hold or a file that cannot be written, and
    // std::invalid_argument when `data` is not of the kind `report_type` names.
    ExportResult export_to_excel(const QString& report_type, const ReportData& data,
                                 const std::optional<QString>& file_path = std::nullopt) const;
    // A4 document (landscape for equipment status and transactions), laid out wholly in memory before
    // anything is written. Same result and path rules as export_to_excel; exporting::PdfError on failure.
    ExportResult export_to_pdf(const QString& report_type, const ReportData& data,
                               const std::optional<QString>& file_path = std::nullopt,
                               const QString& title = QStringLiteral("Rapor")) const;

private:
    SQLite::Database& db() const;

    db::Session& session_;
    std::optional<db::models::User> current_user_;  // kept like every service's; no report reads it
};

}  // namespace varnolek::services
