// The rich-text previews of the reports page: every stored or typed value escaped, a list cut
// after the page's preview limit with a line counting the rest.
#include "varnolek/ui/pages/report_page.h"

#include "varnolek/db/models/models.h"

#include <algorithm>

namespace varnolek::ui::pages {

namespace {

using namespace db::models;

// This style sheet goes in front of the counted lists and the personnel preview. The summary
// carries a sheet of its own, because its tables are not stretched to the full width.
const char* const LIST_STYLE =
    "<style>table{border-collapse:collapse;width:100%;}th,td{border:1px solid #ddd;padding:8px;text-align:left;}"
    "th{background-color:#4c69a5;color:white;}</style>";
// Green marks an equipment status equal to AKTIF and every movement type other than CIKIS; red
// marks the rest.
const char* const GREEN = "#27ae60";
const char* const RED = "#e74c3c";

// Every stored or typed value goes into the mark-up escaped, so that it shows literally.
QString esc(const QString& value) { return value.toHtmlEscaped(); }
// Digits hold nothing to escape. The overload exists so that numbers and texts go through the same
// esc call.
QString esc(std::int64_t value) { return QString::number(value); }
// A missing value becomes empty text, so its cell is still written and the row keeps its columns
// under the right headings.
QString esc(const std::optional<QString>& value) { return value ? value->toHtmlEscaped() : QString(); }

// The text is put in as it stands, so callers must pass it through esc first; escaping here as
// well would show "&amp;amp;" for a single "&".
QString cell(const QString& escaped) { return QStringLiteral("<td>") + escaped + QStringLiteral("</td>"); }
// The colour is written into the style attribute unescaped, so it must be one of the constants
// above and not a stored value.
QString coloured_cell(const char* colour, const QString& escaped) {
    return QStringLiteral("<td style='color:") + QLatin1String(colour) + QStringLiteral(";'>") + escaped +
           QStringLiteral("</td>");
}

// A counted list: "Toplam: N <noun>", the table of at most the preview limit's rows, then a line
// counting the rows left out.
template <class Records, class RowOf>
QString counted_list(const Records& data, const char* noun, const char* header_cells, RowOf row_of) {
    // The cast gives the limit the type of data.size(), which std::min needs in order to accept
    // both as its arguments.
    const auto limit = static_cast<std::size_t>(ReportPage::PREVIEW_ROW_LIMIT);
    QString html = QLatin1String(LIST_STYLE);
    // The total comes from the whole record set, not from the rows shown. The noun and the header
    // cells are the callers' own literals and go in as raw mark-up; fromUtf8 keeps their Turkish
    // letters.
    html += QStringLiteral("<p><b>Toplam: ") + QString::number(data.size()) + QLatin1Char(' ') + QString::fromUtf8(noun) +
            QStringLiteral("</b></p><table><tr>") + QString::fromUtf8(header_cells) + QStringLiteral("</tr>");
    // With a limit of 100, for instance, 130 records would give 100 rows and a closing line
    // counting 30, while 80 records would give 80 rows and no closing line.
    for (std::size_t i = 0; i < std::min(data.size(), limit); ++i)
        html += QStringLiteral("<tr>") + row_of(data[i]) + QStringLiteral("</tr>");
    html += QStringLiteral("</table>");
    // The sizes are unsigned: the subtraction below is made only when the size is the larger, so
    // it cannot wrap around.
    if (data.size() > limit)
        html += QStringLiteral("<p style='color:#666;'>... ve ") + QString::number(data.size() - limit) +
                QStringLiteral(" adet daha (Excel/PDF'te tamamı)</p>");
    return html;
}

}  // namespace

QString ReportPage::_generate_personnel_html(const std::vector<services::HoldingsRecord>& data) {
    // The people in order until the limit's item rows are shown; a person cut there shows the
    // items that fit, and the line after counts the people not shown and every item left out.
    const auto limit = static_cast<std::size_t>(HOLDINGS_PREVIEW_ITEM_LIMIT);
    // All items are counted before any row is built, because the loop below stops at the limit and
    // never sees the rest.
    std::size_t items = 0;
    for (const services::HoldingsRecord& person : data) items += person.equipment.size();
    std::size_t shown = 0;
    std::size_t people_shown = 0;
    QString html = QLatin1String(LIST_STYLE);
    for (const services::HoldingsRecord& person : data) {
        // The limit counts item rows, not people, and a heading is begun only while there is room
        // for a row. With a limit of 3 and people holding 2, 2 and 1 items, the first shows 2, the
        // second 1 and the third is not begun; the last line then counts 1 person and 2 items.
        if (shown >= limit) break;
        ++people_shown;
        html += QStringLiteral("<h3>") + esc(person.full_name) + QStringLiteral(" (") + esc(person.sicil_no) +
                QStringLiteral(")</h3>");
        // A missing value and an empty text count alike. The line is left out only when both rank
        // and unit are blank; with one of them present the separator is still written.
        const bool has_rank = person.rutbe && !person.rutbe->isEmpty();
        const bool has_unit = person.birim && !person.birim->isEmpty();
        if (has_rank || has_unit)
            html += QStringLiteral("<p style='color:#666;'>") + esc(person.rutbe) + QStringLiteral(" | ") +
                    esc(person.birim) + QStringLiteral("</p>");
        html += QStringLiteral(
            "<table><tr><th>Barkod</th><th>Ekipman</th><th>Kategori</th><th>Çıkış Tarihi</th></tr>");
        for (const services::HeldItemRecord& item : person.equipment) {
            // This leaves only the item loop, so the table of a person cut short is still closed
            // below; the check at the head of the outer loop then ends the list.
            if (shown >= limit) break;
            ++shown;
            html += QStringLiteral("<tr>") + cell(esc(item.barcode)) + cell(esc(item.name)) + cell(esc(item.category)) +
                    cell(esc(item.checkout_date.strftime(QStringLiteral("%d.%m.%Y")))) + QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table><br>");
    }
    // The person count here can be 0, when the cut falls among the last person's items. Anyone
    // whose heading was written counts as shown, even with items missing.
    if (items > shown)
        html += QStringLiteral("<p style='color:#666;'>... ve ") + QString::number(data.size() - people_shown) +
                QStringLiteral(" personel, ") + QString::number(items - shown) +
                QStringLiteral(" ekipman daha (Excel/PDF'te tamamı)</p>");
    return html;
}

QString ReportPage::_generate_equipment_html(const std::vector<services::EquipmentStatusRecord>& data) {
    // The lambda must return its cells in the order of these headings, since nothing else ties the
    // two together.
    return counted_list(data, "ekipman", "<th>Barkod</th><th>Kategori</th><th>Ekipman</th><th>Durum</th><th>Zimmetli</th>",
                        [](const services::EquipmentStatusRecord& item) {
                            // The colour is chosen from the raw status, before it is escaped for
                            // display.
                            const char* colour = item.status == QLatin1String(EquipmentStatus::AKTIF) ? GREEN : RED;
                            return cell(esc(item.barcode)) + cell(esc(item.category)) + cell(esc(item.name)) +
                                   coloured_cell(colour, esc(item.status)) + cell(esc(item.holder));
                        });
}

QString ReportPage::_generate_transaction_html(const services::TransactionRows& data) {
    return counted_list(data, "işlem", "<th>Tarih</th><th>İşlem</th><th>Barkod</th><th>Personel</th><th>Operatör</th>",
                        [](const services::TransactionRecord& t) {
                            // The choice is made on the stored type, while the cell shows
                            // type_display, so a change in the wording shown does not affect the
                            // colour.
                            const char* colour = t.type == QLatin1String(TransactionType::CIKIS) ? RED : GREEN;
                            return cell(esc(t.timestamp.strftime(QStringLiteral("%d.%m.%Y %H:%M")))) +
                                   coloured_cell(colour, esc(t.type_display)) + cell(esc(t.barcode)) +
                                   cell(esc(t.personnel_name)) + cell(esc(t.operator_name));
                        });
}

QString ReportPage::_generate_summary_html(const services::InventorySummary& data) {
    // Labels are literals of this method and are not escaped; the value goes through the integer
    // overload of esc.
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
    // The status is turned into its label first and escaped after, so that the label is covered
    // too. The rows keep the order in which status_counts holds them, and there is no preview
    // limit here or in the category table.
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

}  // namespace varnolek::ui::pages
