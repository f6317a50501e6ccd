// The report service's PDF layouts: an A4 document for each of the four reports, the long tables
// drawn a page at a time.
#include "varnolek/services/report_service.h"

#include "varnolek/export/report_pdf.h"
#include "varnolek/services/refusal.h"
#include "varnolek/services/report_service_parts.h"

#include <initializer_list>
#include <vector>

namespace varnolek::services {

namespace {

using namespace report_parts;
using exporting::PdfColor;
using exporting::PdfFlow;
using exporting::PdfFont;
using exporting::PdfParagraphStyle;
using exporting::PdfTableStyle;

// These shades are shared by the paragraph and table styles below, so a change here recolours the
// reports together. HEADER_BLUE 76, 105, 165 is the same colour as the 4C69A5 fill of the
// spreadsheet headers.
const PdfColor BLACK{0, 0, 0};
const PdfColor HEADER_BLUE{76, 105, 165};
const PdfColor HEADER_TEXT{245, 245, 245};
const PdfColor GRID_GREY{128, 128, 128};
const PdfColor WHITE{255, 255, 255};
const PdfColor LIGHT_GREY{242, 242, 242};

// Layout lengths below are written in centimetres and multiplied by this, because PdfFlow measures
// in points.
constexpr double CM = exporting::PDF_POINTS_PER_CM;

// The values are positional, so they must follow the field order of PdfParagraphStyle; a field
// inserted there would shift the ones after it here.
struct PdfStyles {
    PdfParagraphStyle title{PdfFont::HelveticaBold, 16, 22, true, BLACK, 0, 20};
    PdfParagraphStyle subtitle{PdfFont::Helvetica, 10, 12, true, GRID_GREY, 0, 20};
    PdfParagraphStyle heading{PdfFont::HelveticaBoldOblique, 12, 14, false, BLACK, 12, 6};
    PdfParagraphStyle body{PdfFont::Helvetica, 10, 12, false, BLACK, 0, 0};
};

// The style of tables whose row 0 is a header. With `alternate` false, alternate_fill keeps its
// default and body_fill alone colours the rows.
PdfTableStyle report_table(bool alternate) {
    PdfTableStyle s;
    s.header_row = true;
    s.header_font = PdfFont::HelveticaBold;
    s.header_size = 9;
    s.header_fill = HEADER_BLUE;
    s.header_text = HEADER_TEXT;
    s.header_bottom_padding = 8;
    s.body_font = PdfFont::Helvetica;
    s.body_size = 8;
    s.body_text = BLACK;
    s.body_fill = WHITE;
    if (alternate) s.alternate_fill = LIGHT_GREY;
    s.grid = GRID_GREY;
    return s;
}

// The style of label and value tables. It sets no header_row, since their first row is already
// data; `label_fill` shades the label column instead.
PdfTableStyle summary_table(bool label_fill) {
    PdfTableStyle s;
    s.body_font = PdfFont::Helvetica;
    s.body_size = 10;
    s.body_text = BLACK;
    if (label_fill) s.first_column_fill = LIGHT_GREY;
    s.grid = GRID_GREY;
    return s;
}

// The first `n` characters (not UTF-16 units), without a mark.
QString first_characters(const QString& s, int n) {
    // `end` is an offset in UTF-16 units while `count` counts characters. For "A😀B" and n = 2 it
    // goes 0, 1, 3, and left(3) keeps the emoji whole. A high surrogate in the last position
    // advances by one, so `end` stays within the text.
    qsizetype end = 0;
    for (int count = 0; count < n && end < s.size(); ++count) {
        end += (s.at(end).isHighSurrogate() && end + 1 < s.size()) ? 2 : 1;
    }
    return s.left(end);
}

// The widths keep the order of the columns, so the list needs one entry for each cell of a row:
// {3, 6, 3, 3} makes four columns, 15 cm together.
std::vector<double> cm_widths(std::initializer_list<double> cms) {
    std::vector<double> out;
    for (double c : cms) out.push_back(c * CM);
    return out;
}

// Builds a small table for each person under a heading of their own. A person without equipment
// still gets the heading and a table holding just the column names.
void write_personnel_equipment_pdf(PdfFlow& flow, const std::vector<HoldingsRecord>& data, const PdfStyles& styles) {
    const auto widths = cm_widths({3, 6, 3, 3});
    const PdfTableStyle table = report_table(false);
    for (const HoldingsRecord& person : data) {
        flow.paragraph(person.full_name + QStringLiteral(" (") + person.sicil_no + u')', styles.heading);
        // The present parts are joined, so both give "Rütbe: … | Birim: …", one stands without a
        // separator, and with neither the paragraph is left out rather than drawn empty.
        QStringList parts;
        if (has_text(person.rutbe)) parts.append(QStringLiteral("Rütbe: ") + *person.rutbe);
        if (has_text(person.birim)) parts.append(QStringLiteral("Birim: ") + *person.birim);
        if (!parts.isEmpty()) flow.paragraph(parts.join(QStringLiteral(" | ")), styles.body);
        flow.spacer(0.3 * CM);
        // Row 0 must be the column names, because report_table turns header_row on.
        std::vector<QStringList> rows{{"Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"}};
        for (const HeldItemRecord& item : person.equipment) {
            // Here the date is printed without its time, while the spreadsheet passes the same
            // field through table_time.
            rows.push_back({item.barcode, item.name, item.category, item.checkout_date.strftime(QStringLiteral("%d.%m.%Y"))});
        }
        flow.table(widths, rows, table);
        flow.spacer(0.5 * CM);
    }
}

// The long tables are handed to the layout a row at a time, which draws them a page at a time.
void write_equipment_status_pdf(PdfFlow& flow, const std::vector<EquipmentStatusRecord>& data) {
    // The extra row is the header, so record i - 1 fills row i: three records make rows 0 to 3,
    // and row 3 is data[2]. An empty list still gives the header. The lambda refers to `data`,
    // which must live until table() is done with it.
    flow.table(cm_widths({3, 3, 5, 2, 5}), data.size() + 1, [&](std::size_t i) -> QStringList {
        if (i == 0) return {"Barkod", "Kategori", "Ekipman", "Durum", "Zimmetli"};
        const EquipmentStatusRecord& r = data[i - 1];
        // Just the name and the holder are cut, to 30 and 25 characters. The cut leaves no mark,
        // and the spreadsheet holds the same texts in full.
        return {r.barcode, r.category, first_characters(r.name, 30), r.status, first_characters(r.holder, 25)};
    }, report_table(true));
}

void write_transactions_pdf(PdfFlow& flow, const TransactionRows& data) {
    flow.table(cm_widths({3.5, 2, 3, 5, 4}), data.size() + 1, [&](std::size_t i) -> QStringList {
        if (i == 0) return {"Tarih", "İşlem", "Barkod", "Personel", "Operatör"};
        // The record is fetched when its row is asked for, so no second list of formatted rows is
        // built here. Row 0 has returned above, which keeps i - 1 from wrapping around.
        const TransactionRecord r = data[i - 1];
        return {table_time(r.timestamp), r.type_display, r.barcode, first_characters(r.personnel_name, 25),
                first_characters(r.operator_name, 20)};
    }, report_table(false));
}

// Draws the totals, the status counts and the category counts in that order. Today's movements are
// part of the summary data but appear in the spreadsheet alone.
void write_inventory_summary_pdf(PdfFlow& flow, const InventorySummary& s, const PdfStyles& styles) {
    const auto widths = cm_widths({8, 4});
    // Status keys go through status_label to become readable, while category names are already
    // what the user typed or chose and are printed as they are.
    auto count_rows = [](const CountList& counts, bool labels) {
        std::vector<QStringList> rows;
        for (const auto& [key, n] : counts) rows.push_back({labels ? status_label(key) : key, QString::number(n)});
        return rows;
    };
    flow.paragraph(QStringLiteral("Genel İstatistikler"), styles.heading);
    flow.table(widths,
               {{"Toplam Ekipman", QString::number(s.total_equipment)},
                {"Dışarıda Ekipman", QString::number(s.equipment_out)},
                {"Toplam Personel", QString::number(s.total_personnel)},
                {"Aktif Personel", QString::number(s.active_personnel)}},
               summary_table(true));
    flow.spacer(0.5 * CM);
    flow.paragraph(QStringLiteral("Ekipman Durumları"), styles.heading);
    flow.table(widths, count_rows(s.status_counts, true), summary_table(false));
    flow.spacer(0.5 * CM);
    flow.paragraph(QStringLiteral("Kategori Dağılımı"), styles.heading);
    // Without categories the heading stays and the table is skipped; the status table above is
    // drawn without such a test.
    if (!s.category_counts.empty()) flow.table(widths, count_rows(s.category_counts, false), summary_table(false));
}

}  // namespace

// Gives the refusal as a sentence instead of throwing it. The limit itself is allowed: with a
// limit of 1000, 1000 rows pass and 1001 are refused. The first arg fills %1 with the limit and
// the second fills %2 with the report's rows.
std::optional<QString> ReportService::pdf_row_refusal(const QString& report_type, const ReportData& data,
                                                     std::size_t row_limit) {
    const std::size_t rows = row_count(kind_of(report_type), data);
    if (rows <= row_limit) return std::nullopt;
    return QStringLiteral("PDF en çok %1 satır alabilir; bu rapor %2 satır. Daha kısa bir tarih aralığı seçin veya "
                          "Excel'e aktarın.")
        .arg(row_limit)
        .arg(rows);
}

ExportResult ReportService::export_to_pdf(const QString& report_type, const ReportData& data,
                                          const std::optional<QString>& file_path, const QString& title,
                                          std::size_t row_limit) const {
    // This comes before the flow is built, so a report that is too long costs no layout work and
    // leaves no file.
    if (const auto refusal = pdf_row_refusal(report_type, data, row_limit)) throw Refusal(*refusal);
    const Kind kind = kind_of(report_type);
    // The two reports with five columns need the wider page; A4 is turned by swapping its width
    // and height below.
    const bool landscape = kind == Kind::EquipmentStatus || kind == Kind::Transactions;
    PdfFlow flow(landscape ? exporting::A4_HEIGHT_PT : exporting::A4_WIDTH_PT,
                 landscape ? exporting::A4_WIDTH_PT : exporting::A4_HEIGHT_PT);
    const PdfStyles styles;
    flow.paragraph(title, styles.title);
    // The date shown is the moment of this export, not the moment the data was read.
    flow.paragraph(QStringLiteral("Oluşturma Tarihi: ") + table_time(utils::now()), styles.subtitle);
    switch (kind) {
    case Kind::Holdings:
        // `data` must hold the alternative that belongs to `report_type`; the kind chosen by the
        // switch decides which one is asked for.
        write_personnel_equipment_pdf(flow, data_as<std::vector<HoldingsRecord>>(data, report_type), styles);
        break;
    case Kind::EquipmentStatus:
        write_equipment_status_pdf(flow, data_as<std::vector<EquipmentStatusRecord>>(data, report_type));
        break;
    case Kind::Transactions:
        write_transactions_pdf(flow, data_as<TransactionRows>(data, report_type));
        break;
    case Kind::Summary:
        write_inventory_summary_pdf(flow, data_as<InventorySummary>(data, report_type), styles);
        break;
    // An unknown report type still yields a document, holding the title and the date.
    case Kind::Unknown:
        break;
    }
    // The whole document is laid out before the file is touched.
    if (has_path(file_path)) {
        flow.save(*file_path);
        return *file_path;
    }
    // Without a path the caller gets the document's bytes in the result, where a saved export
    // gives back its path.
    return flow.to_bytes();
}

}  // namespace varnolek::services
