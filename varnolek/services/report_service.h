// The armoury's four reports (holdings, equipment status, transactions, inventory summary) and their XLSX and PDF export.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/utils/clock.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The rows of a transaction report, newest first, held compactly: ten years hold two million of
// them, and each distinct text (an item's barcode, a person's name, an operator) is held once for
// all the rows that name it. A row is handed out as a TransactionRecord made when it is asked for
// (its texts shared, not copied). Reading from several threads at once is safe; adding is not.
class TransactionRows {
public:
    TransactionRows() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a list of records stands for its rows
    TransactionRows(const std::vector<TransactionRecord>& records);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    TransactionRecord operator[](std::size_t index) const;
    void reserve(std::size_t count) { rows_.reserve(count); }
    void push_back(const TransactionRecord& record);

    // For a reader that meets the same texts again and again: the number of a text, which add()
    // takes in its place, found once.
    using TextId = std::uint32_t;
    TextId text_id(const QString& text);
    struct Texts {
        TextId type, type_display, barcode, equipment_name, personnel_name, personnel_sicil, operator_name;
    };
    void add(std::int64_t transaction_id, const utils::LocalDateTime& timestamp, const Texts& texts,
             const std::optional<QString>& note, const std::optional<QString>& location);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TransactionRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TransactionRecord;

        const_iterator(const TransactionRows* rows, std::size_t index) : rows_(rows), index_(index) {}
        TransactionRecord operator*() const { return (*rows_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const TransactionRows* rows_;
        std::size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, rows_.size()}; }

private:
    static constexpr TextId NONE = 0xFFFFFFFFu;
    struct Row {
        std::int64_t transaction_id;
        std::int64_t timestamp_us;
        Texts texts;
        TextId note, location;  // NONE: no value
    };
    TextId optional_id(const std::optional<QString>& text) { return text ? text_id(*text) : NONE; }

    std::vector<Row> rows_;
    std::vector<QString> texts_;  // every distinct text once
    QHash<QString, TextId> ids_;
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
using ReportData = std::variant<std::vector<HoldingsRecord>, std::vector<EquipmentStatusRecord>, TransactionRows,
                                InventorySummary>;

// What an export gives back: the path it wrote, or the whole file when no path was given.
using ExportResult = std::variant<QString, QByteArray>;

// The rows one spreadsheet sheet holds, its header row included.
inline constexpr std::size_t XLSX_SHEET_ROWS = 1048576;

// The most table rows a PDF report takes: a document is laid out whole in memory before it is
// written, and a longer one would not stay within the program's memory budget of 450 MB (measured
// with ten years of data by bench/ten_years_exports.cpp: two years, about 402,000 rows, peak at
// about 440 MB, and each 1,000 rows more add about 0.8 MB). A longer report is refused before any
// work.
inline constexpr std::size_t PDF_ROW_LIMIT = 405000;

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
    TransactionRows get_transaction_report(const std::optional<utils::LocalDateTime>& start_date = std::nullopt,
                                                          const std::optional<utils::LocalDateTime>& end_date = std::nullopt,
                                                          const std::optional<QString>& transaction_type = std::nullopt,
                                                          std::optional<std::int64_t> personnel_id = std::nullopt,
                                                          std::optional<std::int64_t> equipment_id = std::nullopt);
    InventorySummary get_inventory_summary();

    // A workbook of one sheet; a table longer than a sheet holds (`sheet_rows`, its header
    // included) goes on over further sheets of the same title followed by " (2)", " (3)", … each
    // with its header. With a non-empty path the file is written atomically and the path returned;
    // otherwise the bytes. An unknown report type gives one empty sheet "Sheet". Throws
    // exporting::XlsxError on a text a cell cannot hold or a file that cannot be written, and
    // std::invalid_argument when `data` is not of the kind `report_type` names.
    ExportResult export_to_excel(const QString& report_type, const ReportData& data,
                                 const std::optional<QString>& file_path = std::nullopt,
                                 std::size_t sheet_rows = XLSX_SHEET_ROWS) const;
    // A4 document (landscape for equipment status and transactions), laid out wholly in memory before
    // anything is written. Same result and path rules as export_to_excel; exporting::PdfError on failure.
    // A report of more table rows than `row_limit` is refused at once (pdf_row_refusal, as a Refusal).
    ExportResult export_to_pdf(const QString& report_type, const ReportData& data,
                               const std::optional<QString>& file_path = std::nullopt,
                               const QString& title = QStringLiteral("Rapor"),
                               std::size_t row_limit = PDF_ROW_LIMIT) const;
    // Why a PDF of `data` is refused: more table rows (a holdings report's item rows, the records of
    // the other lists) than `row_limit`. Nothing when it is not.
    static std::optional<QString> pdf_row_refusal(const QString& report_type, const ReportData& data,
                                                  std::size_t row_limit = PDF_ROW_LIMIT);

private:
    SQLite::Database& db() const;

    db::Session& session_;
    std::optional<db::models::User> current_user_;  // kept like every service's; no report reads it
};

}  // namespace varnolek::services
