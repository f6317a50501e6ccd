// Flowing page layout for report documents: paragraphs, vertical spaces and ruled tables down A4 pages.
#pragma once

#include "varnolek/export/pdf_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace varnolek::exporting {

struct PdfColor {
    int r = 0, g = 0, b = 0;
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
};

// Lays elements out from the top of the first page downwards as they are added, opening pages as
// needed. Between two elements the gap is the larger of the first's space after and the second's
// space before; a space before is dropped at the top of a page. Paragraphs wrap at blanks (a word
// wider than the page broken between characters) and break between lines; nothing is drawn outside
// its cell or the page; tables are centred and break between rows, the header row not repeated (a header
// row never stays alone at the foot of a page). Nothing reaches a file until save().
class PdfFlow {
public:
    // `margin` around the page, and the content inset a further `inset` on each side.
    PdfFlow(double page_width, double page_height, double margin = 72, double inset = 6);

    void paragraph(const QString& text, const PdfParagraphStyle& style);
    void spacer(double height);
    void table(const std::vector<double>& column_widths, const std::vector<QStringList>& rows, const PdfTableStyle& style);

    double content_width() const { return right_ - left_; }
    int page_count() const { return doc_.page_count(); }

    QByteArray to_bytes();
    void save(const QString& path);  // atomically

private:
    void new_page();
    // Moves down by the gap before an element whose first `height` points must fit, or opens a new page.
    void place(double space_before, double height);
    void draw_row(const std::vector<double>& widths, double x0, double top, double height,
                  const std::vector<QStringList>& cells, bool header, int body_index, const PdfTableStyle& style);
    QStringList wrap(const QString& text, const PdfParagraphStyle& style);

    PdfDocument doc_;
    double page_width_, page_height_;
    double left_, right_, top_, bottom_;
    std::optional<PdfPage> page_;
    double y_ = 0;             // the current position, from the page's bottom
    double pending_after_ = 0; // space after of the element above
    bool at_top_ = true;
};

}  // namespace varnolek::exporting
