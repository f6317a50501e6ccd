// Flowing page layout for report documents: paragraphs, vertical spaces and ruled tables down A4 pages.
#pragma once

#include "varnolek/export/pdf_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace varnolek::exporting {

struct PdfColor {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const PdfColor&, const PdfColor&) = default;
};

inline constexpr double PDF_POINTS_PER_CM = 72.0 / 2.54;
inline constexpr double A4_WIDTH_PT = 595.2755905511812;   // 210 mm
inline constexpr double A4_HEIGHT_PT = 841.8897637795277;  // 297 mm

struct PdfParagraphStyle {
    PdfFont font = PdfFont::Helvetica;
    double size = 10;
    double leading = 12;  // baseline to baseline
    bool centered = false;
    PdfColor color{};
    double space_before = 0;
    double space_after = 0;
};

// A cell's text is wrapped inside the cell (a word wider than the cell broken between characters);
// a row is top + bottom padding plus one leading per line of its fullest cell.
struct PdfTableStyle {
    bool header_row = false;
    PdfFont header_font = PdfFont::HelveticaBold;
    double header_size = 9;
    PdfColor header_fill{};
    PdfColor header_text{};
    double header_bottom_padding = 8;

    PdfFont body_font = PdfFont::Helvetica;
    double body_size = 8;
    PdfColor body_text{};
    std::optional<PdfColor> body_fill;         // every body row
    std::optional<PdfColor> alternate_fill;    // every second body row, from the second on
    std::optional<PdfColor> first_column_fill; // the first cell of every body row

    PdfColor grid{};
    double grid_width = 0.5;
    double padding_left = 6, padding_right = 6, padding_top = 3, padding_bottom = 3;
    double leading = 12;

    struct RowFills {
        std::optional<PdfColor> row, first_cell;
    };
    // The fills of the header row, or of body row `body_index` (the first is 0).
    RowFills fills_of(bool header, int body_index) const;
};

// Lays elements out from the top of the first page downwards as they are added, opening pages as
// needed. Between two elements the gap is the larger of the first's space after and the second's
// space before; a space before is dropped at the top of a page. Paragraphs wrap at blanks (a word
// wider than the page broken between characters) and break between lines; nothing is drawn outside
// its cell or the page; tables are centred and break between rows, the header row not repeated (a header
// row never stays alone at the foot of a page). Nothing reaches a file until save().
class PdfFlow {
public:
    // Row `index` of a table, asked for once each, in order.
    using RowSource = std::function<QStringList(std::size_t index)>;

    // `margin` around the page, and the content inset a further `inset` on each side.
    PdfFlow(double page_width, double page_height, double margin = 72, double inset = 6);

    void paragraph(const QString& text, const PdfParagraphStyle& style);
    void spacer(double height);
    void table(const std::vector<double>& column_widths, const std::vector<QStringList>& rows, const PdfTableStyle& style);
    // The same table with its rows taken one at a time: a page of rows is laid out and drawn before
    // the next is asked for, so that a table of any length holds one page of rows at a time.
    void table(const std::vector<double>& column_widths, std::size_t row_count, const RowSource& row,
               const PdfTableStyle& style);

    double content_width() const { return right_ - left_; }
    int page_count() const { return doc_.page_count(); }

    QByteArray to_bytes();
    void save(const QString& path);  // atomically

private:
    // One table row laid out: each cell's lines, and where the row lies on its page.
    struct LaidOutRow {
        std::vector<QStringList> cells;
        double height = 0;
        double top = 0;
        bool header = false;
        int body_index = 0;
    };

    void new_page();
    // Moves down by the gap before an element whose first `height` points must fit, or opens a new page.
    void place(double space_before, double height);
    // The rows of one page of a table: their fills and rules, then their texts. `whole_page`: the
    // rows fill the page from its top, and the table goes on after them.
    void draw_rows(const std::vector<LaidOutRow>& rows, const std::vector<double>& widths, double x0,
                   const PdfTableStyle& style, bool whole_page);
    void draw_fills_and_rules(const std::vector<LaidOutRow>& rows, const std::vector<double>& widths, double x0,
                              const PdfTableStyle& style);
    QStringList wrap(const QString& text, const PdfParagraphStyle& style);
    // The page's font and fill colour, each set only when it changes.
    void use_font(PdfFont font, double size);
    void use_fill(PdfColor color);

    PdfDocument doc_;
    double page_width_, page_height_;
    double left_, right_, top_, bottom_;
    std::optional<PdfPage> page_;
    double y_ = 0;             // the current position, from the page's bottom
    double pending_after_ = 0; // space after of the element above
    bool at_top_ = true;
    std::optional<std::pair<PdfFont, double>> font_;  // as last set on the current page
    std::optional<PdfColor> fill_;
    // The fills and rules of the whole pages of table rows met so far, by everything that places
    // and colours them: from the second page alike on they are drawn once, and shown by the others
    // (no stream while only one page has them).
    std::map<std::vector<double>, PdfSharedContent> rows_seen_;
};

}  // namespace varnolek::exporting
