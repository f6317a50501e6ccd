// The report service's spreadsheet layouts: one sheet for each of the four reports, and the check
// that every text of a report fits a cell before anything is written.
#include "varnolek/services/report_service.h"

#include "varnolek/export/cell_text.h"
#include "varnolek/export/xlsx_writer.h"
#include "varnolek/services/refusal.h"
#include "varnolek/services/report_service_parts.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace varnolek::services {

namespace {

using namespace report_parts;
using exporting::XlsxFormat;
using exporting::XlsxSheet;
using exporting::XlsxWorkbook;

// Marks a missing value with a visible "-" so that the cell does not look forgotten.
QString dash_if_empty(const std::optional<QString>& s) { return has_text(s) ? *s : QStringLiteral("-"); }

// Characters, not UTF-16 units.
int character_count(const QString& s) {
    // A character outside the basic plane is a high and a low surrogate; skipping the low one
    // counts the pair once. "A😀" has three units and gives 2.
    int n = 0;
    for (const QChar c : s) {
        if (!c.isLowSurrogate()) ++n;
    }
    return n;
}

// Sheets of more rows than this are written a row at a time.
constexpr std::size_t LARGE_SHEET_ROWS = 5000;
// The cap includes the two characters of slack that finish() adds: a widest cell of 38 gives 40,
// and one of 200 gives 40 as well.
constexpr int MAX_COLUMN_WIDTH = 40;

// Both formats are made by one workbook and used on all of its table sheets. Writers keep a
// reference to this struct, so it must outlive them.
struct HeaderStyle {
    XlsxFormat header;  // bold white text, solid #4C69A5 fill, centred, thin border
    XlsxFormat border;  // data cells: the thin border alone
};

// Writes a table row by row on as many sheets as it needs: a sheet that is full (`sheet_rows`
// rows, its header included) is followed by "<title> (2)", "<title> (3)", … each beginning with the
// header. Each sheet's column widths fit its own cells.
class TableWriter {
public:
    // Opens the first sheet at once, so a table without records still has its header. A sheet
    // holds at least two rows, the header and one record: with a limit of 1, row_ = 1 would
    // already count as full, and each cell would open another sheet.
    TableWriter(XlsxWorkbook& book, const QString& title, const HeaderStyle& style, QStringList headers,
                std::size_t sheet_rows)
        : book_(book), title_(title), style_(style), headers_(std::move(headers)),
          sheet_rows_(std::max<std::size_t>(sheet_rows, 2)) {
        start_sheet();
    }
    // The width is measured on the text after xlsx_cell_text, which is what the cell really holds,
    // not on the value passed in.
    void text(int col, const QString& value) {
        // Asked before each cell, but just the first cell of a row can find the sheet full. After
        // the move row_ is 1, so the rest of that row follows onto the same new sheet.
        make_room();
        const QString cell = exporting::xlsx_cell_text(value);
        sheet_->write_text(row_, col, cell, style_.border);
        note(col, character_count(cell));
    }
    void number(int col, std::int64_t value) {
        make_room();
        sheet_->write_number(row_, col, static_cast<double>(value), style_.border);
        // The width is the length of the decimal text, minus sign included: 1234 gives 4. A zero
        // claims no width and leaves the column to its header and other cells.
        note(col, value == 0 ? 0 : static_cast<int>(QString::number(value).size()));
    }
    // Moves down without opening a sheet. The next one is begun when a further cell arrives, so a
    // table that exactly fills its sheet is not followed by one holding just a header.
    void next_row() { ++row_; }
    // Sets the widths of the current sheet from what note() gathered. make_room() calls it for a
    // sheet that is full; the caller must call it once after the last row, or the last sheet keeps
    // its default widths.
    void finish() {
        for (int c = 0; c < int(widest_.size()); ++c)
            sheet_->set_column_stored_width(c, c, std::min(widest_[c] + 2, MAX_COLUMN_WIDTH));
    }

private:
    void start_sheet() {
        ++sheets_;
        // The first sheet bears the plain title; the number is added from the second on, as in
        // "İşlem Geçmişi (2)".
        sheet_ = book_.add_sheet(sheets_ == 1 ? title_ : QStringLiteral("%1 (%2)").arg(title_).arg(sheets_));
        // The widths begin again at zero, so a long text on an earlier sheet does not widen this
        // one.
        widest_.assign(std::size_t(headers_.size()), 0);
        for (int c = 0; c < headers_.size(); ++c) {
            sheet_->write_text(0, c, headers_[c], style_.header);
            // Noting the headers too keeps a column at least as wide as its own name, up to the
            // cap, even when its cells are short.
            note(c, character_count(headers_[c]));
        }
        // Row 0 is the header, so records begin at row 1.
        row_ = 1;
    }
    // A row that would not fit on the sheet begins the next one.
    void make_room() {
        // row_ counts from 0, header included. With sheet_rows_ = 3 the sheet holds rows 0, 1 and
        // 2; a cell for row 3 goes to the next sheet.
        if (std::size_t(row_) < sheet_rows_) return;
        // The widths must be set before start_sheet(), which replaces sheet_ and clears widest_.
        finish();
        start_sheet();
    }
    // `col` must be a column of the header list: widest_ has one entry for each header and the
    // index is not tested.
    void note(int col, int n) { widest_[std::size_t(col)] = std::max(widest_[std::size_t(col)], n); }

    // Borrowed, like style_: the workbook must outlive the writer.
    XlsxWorkbook& book_;
    const QString title_;
    const HeaderStyle& style_;
    const QStringList headers_;
    const std::size_t sheet_rows_;
    // Empty just until the constructor calls start_sheet(), then replaced at each new sheet.
    std::optional<XlsxSheet> sheet_;
    int sheets_ = 0;
    // The longest cell of each column on the current sheet, in characters.
    std::vector<int> widest_;
    // The row the next cell goes to, counted from 0 on the current sheet.
    int row_ = 1;
};

// Where a table goes: its workbook, the sheet title, the header style and the rows a sheet holds.
struct TablePlace {
    // Borrowed from export_to_excel, which keeps the workbook and the style alive while the table
    // is written.
    XlsxWorkbook& book;
    QString title;
    const HeaderStyle& style;
    std::size_t sheet_rows;

    // Calling this already adds a sheet to the workbook, because the writer's constructor does;
    // call it once for each table.
    TableWriter writer(QStringList headers) const { return TableWriter(book, title, style, std::move(headers), sheet_rows); }
};

// One row for each held item, with the person's four fields repeated so that a row can be sorted
// or filtered by itself. Two people with three and no items give three rows; unlike the PDF, the
// second person does not appear.
void write_personnel_equipment_excel(const TablePlace& place, const std::vector<HoldingsRecord>& data) {
    TableWriter t = place.writer({"Sicil No", "Ad Soyad", "Rütbe", "Birim", "Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"});
    for (const HoldingsRecord& person : data) {
        for (const HeldItemRecord& item : person.equipment) {
            t.text(0, person.sicil_no);
            t.text(1, person.full_name);
            t.text(2, dash_if_empty(person.rutbe));
            t.text(3, dash_if_empty(person.birim));
            t.text(4, item.barcode);
            t.text(5, item.name);
            t.text(6, item.category);
            t.text(7, table_time(item.checkout_date));
            t.next_row();
        }
    }
    // The writer has no destructor that does this, so each of the table functions ends with it.
    t.finish();
}

// Holds more than the PDF table of the same report: serial number, location, holder's number and
// accessories are added, and no text is cut by this function.
void write_equipment_status_excel(const TablePlace& place, const std::vector<EquipmentStatusRecord>& data) {
    TableWriter t =
        place.writer({"Barkod", "Kategori", "Marka/Model", "Seri No", "Durum", "Konum", "Zimmetli", "Sicil No", "Aksesuar"});
    for (const EquipmentStatusRecord& r : data) {
        t.text(0, r.barcode);
        t.text(1, r.category);
        t.text(2, r.name);
        t.text(3, dash_if_empty(r.serial_no));
        t.text(4, r.status);
        t.text(5, dash_if_empty(r.location));
        t.text(6, r.holder);
        t.text(7, r.holder_sicil);
        // Written as a number, not as text, so that the spreadsheet can sum and sort the column by
        // value.
        t.number(8, r.accessory_count);
        t.next_row();
    }
    t.finish();
}

void write_transactions_excel(const TablePlace& place, const TransactionRows& data) {
    TableWriter t = place.writer({"Tarih/Saat", "İşlem", "Barkod", "Ekipman", "Personel", "Sicil No", "Operatör", "Not"});
    // Records are taken one at a time and rows are written in rising order, which suits a workbook
    // that is written row by row and cannot go back to an earlier row.
    for (const TransactionRecord r : data) {
        t.text(0, table_time(r.timestamp));
        t.text(1, r.type_display);
        t.text(2, r.barcode);
        t.text(3, r.equipment_name);
        t.text(4, r.personnel_name);
        t.text(5, r.personnel_sicil);
        t.text(6, r.operator_name);
        t.text(7, dash_if_empty(r.note));
        t.next_row();
    }
    t.finish();
}

// Lays the summary out at fixed rows, counted from 0, down to the status counts; what follows
// depends on how many statuses there are. It writes to one sheet and does not split it, since the
// lists are short counts rather than records.
void write_inventory_summary_excel(XlsxWorkbook& book, XlsxSheet& ws, const InventorySummary& s) {
    const XlsxFormat title = book.format({.bold = true, .font_size = 14});
    const XlsxFormat bold = book.format({.bold = true});
    // The label goes in the first column and the value in the second, as a double, the number type
    // of a sheet cell; counts up to 2^53 stay exact.
    auto number = [&](int row, const QString& label, std::int64_t value) {
        ws.write_text(row, 0, label);
        ws.write_number(row, 1, static_cast<double>(value));
    };
    ws.write_text(0, 0, QStringLiteral("ENVANTER ÖZETİ"), title);
    // This is the time stored with the summary, whereas the PDF prints the time of its export.
    ws.write_text(1, 0, QStringLiteral("Oluşturma Tarihi: ") + table_time(s.generated_at));
    ws.write_text(3, 0, QStringLiteral("Genel İstatistikler"), bold);
    number(4, QStringLiteral("Toplam Ekipman:"), s.total_equipment);
    number(5, QStringLiteral("Dışarıda Ekipman:"), s.equipment_out);
    number(6, QStringLiteral("Toplam Personel:"), s.total_personnel);
    number(7, QStringLiteral("Aktif Personel:"), s.active_personnel);
    ws.write_text(9, 0, QStringLiteral("Bugünkü İşlemler"), bold);
    number(10, QStringLiteral("Çıkış:"), s.today_checkouts);
    number(11, QStringLiteral("Giriş:"), s.today_checkins);
    ws.write_text(13, 0, QStringLiteral("Ekipman Durumları"), bold);
    int row = 14;
    for (const auto& [status, count] : s.status_counts) number(row++, status_label(status), count);
    // Leaves one blank row between the lists. Three statuses fill rows 14 to 16, row 17 stays
    // empty, the heading takes row 18 and the categories begin at row 19.
    ++row;
    ws.write_text(row++, 0, QStringLiteral("Kategori Bazlı Dağılım"), bold);
    for (const auto& [name, count] : s.category_counts) number(row++, name, count);
    // The widths are fixed here because these cells do not pass through TableWriter, which
    // measures its own.
    ws.set_column_stored_width(0, 0, 25);
    ws.set_column_stored_width(1, 1, 15);
}

// A sheet cell cannot hold most control characters. Rather than a refusal of the whole export
// that names nothing, the first such character is reported with its record and column, so that the
// user can mend that one record.
class ControlCharacterCheck {
public:
    // `record` names the record ("Ekipman TB-001"); when that name itself holds such a character,
    // the record's number stands in for it.
    ControlCharacterCheck(const QString& kind, const QString& name, std::int64_t id)
        : record_(kind + u' ' + (exporting::forbidden_control(name) ? u'#' + QString::number(id) : name)) {}

    // Returns the check itself so that calls can be chained. The first bad field throws and ends
    // the chain, so the order of the calls decides which column the user is told about.
    const ControlCharacterCheck& field(const char* column, const QString& text) const {
        if (const auto code = exporting::forbidden_control(text))
            throw Refusal(exporting::forbidden_control_message(record_, QString::fromUtf8(column), *code));
        return *this;
    }
    // No value has nothing to check and passes; the sheet will show it as "-".
    const ControlCharacterCheck& field(const char* column, const std::optional<QString>& text) const {
        return text ? field(column, *text) : *this;
    }

private:
    QString record_;
};

// Chooses by the type that `data` really holds, not by the report's name. The column names given
// here are those of the sheet, so the message points at a heading the user knows.
void refuse_control_characters(const ReportData& data) {
    if (const auto* holdings = std::get_if<std::vector<HoldingsRecord>>(&data)) {
        for (const HoldingsRecord& p : *holdings) {
            // The person's own fields are checked before their items, so a fault in the name is
            // reported against the person.
            ControlCharacterCheck(QStringLiteral("Personel"), p.sicil_no, p.personnel_id)
                .field("Sicil No", p.sicil_no)
                .field("Ad Soyad", p.full_name)
                .field("Rütbe", p.rutbe)
                .field("Birim", p.birim);
            // Each item is named by its own barcode, since the item is the record that has to be
            // mended, not the person holding it.
            for (const HeldItemRecord& item : p.equipment)
                ControlCharacterCheck(QStringLiteral("Ekipman"), item.barcode, item.equipment_id)
                    .field("Barkod", item.barcode)
                    .field("Ekipman", item.name)
                    .field("Kategori", item.category);
        }
    } else if (const auto* items = std::get_if<std::vector<EquipmentStatusRecord>>(&data)) {
        for (const EquipmentStatusRecord& r : *items)
            ControlCharacterCheck(QStringLiteral("Ekipman"), r.barcode, r.equipment_id)
                .field("Barkod", r.barcode)
                .field("Kategori", r.category)
                .field("Marka/Model", r.name)
                .field("Seri No", r.serial_no)
                .field("Durum", r.status)
                .field("Konum", r.location)
                .field("Zimmetli", r.holder)
                .field("Sicil No", r.holder_sicil);
    } else if (const auto* moves = std::get_if<TransactionRows>(&data)) {
        // A transaction has no name of its own, so its number serves as one and the message reads
        // like "İşlem #12".
        for (const TransactionRecord r : *moves)
            ControlCharacterCheck(QStringLiteral("İşlem"), QStringLiteral("#") + QString::number(r.transaction_id),
                                  r.transaction_id)
                .field("İşlem", r.type_display)
                .field("Barkod", r.barcode)
                .field("Ekipman", r.equipment_name)
                .field("Personel", r.personnel_name)
                .field("Sicil No", r.personnel_sicil)
                .field("Operatör", r.operator_name)
                .field("Not", r.note);
    } else if (const auto* summary = std::get_if<InventorySummary>(&data)) {
        for (const auto& [name, count] : summary->category_counts)
            ControlCharacterCheck(QStringLiteral("Kategori"), name, 0).field("Ad", name);
        // The label is checked as well as the key, because the label is what the sheet shows.
        for (const auto& [status, count] : summary->status_counts)
            ControlCharacterCheck(QStringLiteral("Durum"), status, 0).field("Durum", status_label(status));
    }
}

// Excel allows 31 characters in a sheet name. The longest title here has 15, which leaves room for
// the " (2)" that TableWriter adds to later sheets.
QString sheet_title(Kind kind) {
    switch (kind) {
    case Kind::Holdings: return QStringLiteral("Personel Zimmet");
    case Kind::EquipmentStatus: return QStringLiteral("Ekipman Durumu");
    case Kind::Transactions: return QStringLiteral("İşlem Geçmişi");
    case Kind::Summary: return QStringLiteral("Envanter Özeti");
    case Kind::Unknown: break;
    }
    // Reached for Kind::Unknown, whose workbook still needs a named sheet.
    return QStringLiteral("Sheet");
}

}  // namespace

ExportResult ReportService::export_to_excel(const QString& report_type, const ReportData& data,
                                            const std::optional<QString>& file_path, std::size_t sheet_rows) const {
    const Kind kind = kind_of(report_type);
    // Runs before the workbook exists, so a refused export leaves nothing at or beside the target
    // path.
    refuse_control_characters(data);
    // Written straight beside the file it becomes, when there is one.
    XlsxWorkbook book({.constant_memory = row_count(kind, data) > LARGE_SHEET_ROWS,
                       .file_path = has_path(file_path) ? file_path : std::nullopt});
    HeaderStyle style;
    // The formats come from `book`, so they can be made just after it and are valid for its sheets
    // alone.
    style.header = book.format({.bold = true, .font_color = 0xFFFFFF, .solid_fill = 0x4C69A5, .centered = true,
                                .thin_border = true});
    style.border = book.format({.thin_border = true});
    // Holds references to `book` and `style`, both of which live to the end of this function.
    const TablePlace table{book, sheet_title(kind), style, sheet_rows};
    switch (kind) {
    case Kind::Holdings:
        write_personnel_equipment_excel(table, data_as<std::vector<HoldingsRecord>>(data, report_type));
        break;
    case Kind::EquipmentStatus:
        write_equipment_status_excel(table, data_as<std::vector<EquipmentStatusRecord>>(data, report_type));
        break;
    case Kind::Transactions:
        write_transactions_excel(table, data_as<TransactionRows>(data, report_type));
        break;
    case Kind::Summary: {
        // The summary is no table of records, so it gets its sheet directly and `sheet_rows` has
        // no effect on it.
        XlsxSheet ws = book.add_sheet(sheet_title(kind));
        write_inventory_summary_excel(book, ws, data_as<InventorySummary>(data, report_type));
        break;
    }
    case Kind::Unknown:
        // An XLSX workbook must contain at least one sheet, so an unknown type gives an empty one.
        book.add_sheet(sheet_title(kind));
        break;
    }
    if (has_path(file_path)) {
        // Whole or not at all; a failure says in Turkish what failed and why.
        book.save();
        return *file_path;
    }
    return book.to_bytes();
}

}  // namespace varnolek::services
