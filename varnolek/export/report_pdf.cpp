#include "varnolek/export/report_pdf.h"

#include <algorithm>

namespace varnolek::exporting {

namespace {

// Rounding in the positions must not push a row that fits exactly onto the next page.
constexpr double FUZZ = 1e-6;

void fill_color(PdfPage& page, PdfColor c) { page.set_fill_color(c.r, c.g, c.b); }

// A cell holds one line: line breaks and other control characters print as blanks.
QString one_line(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20) c = QChar(u' ');
    }
    return out;
}

}  // namespace

PdfFlow::PdfFlow(double page_width, double page_height, double margin, double inset)
    : page_width_(page_width),
      page_height_(page_height),
      left_(margin + inset),
      right_(page_width - margin - inset),
      top_(page_height - margin - inset),
      bottom_(margin + inset) {
    new_page();
}

void PdfFlow::new_page() {
    page_ = doc_.add_page(page_width_, page_height_);
    y_ = top_;
    pending_after_ = 0;
    at_top_ = true;
}

QStringList PdfFlow::wrap(const QString& text, const PdfParagraphStyle& style) {
    page_->set_font(style.font, style.size);
    const QStringList words = text.split(QChar(u' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (const QString& raw : words) {
        const QString word = one_line(raw).trimmed();
        if (word.isEmpty()) continue;
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && page_->text_width(candidate) > content_width() + FUZZ) {
            lines.append(line);
            line = word;  // a word wider than the page stands alone on its line
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty() || lines.isEmpty()) lines.append(line);
    return lines;
}

void PdfFlow::place(double space_before, double height) {
    const double gap = at_top_ ? 0 : std::max(pending_after_, space_before);
    if (!at_top_ && y_ - gap - height < bottom_ - FUZZ) {
        new_page();
        return;
    }
    y_ -= gap;
}

void PdfFlow::paragraph(const QString& text, const PdfParagraphStyle& style) {
    const QStringList lines = wrap(text, style);
    place(style.space_before, style.leading);
    for (const QString& line : lines) {
        if (y_ - style.leading < bottom_ - FUZZ && !at_top_) new_page();
        page_->set_font(style.font, style.size);
        fill_color(*page_, style.color);
        const double x = style.centered ? left_ + (content_width() - page_->text_width(line)) / 2 : left_;
        page_->text(x, y_ - style.size, line);
        y_ -= style.leading;
        at_top_ = false;
    }
    pending_after_ = style.space_after;
}

void PdfFlow::spacer(double height) {
    // A space that would open a page is dropped: a page never starts with a blank band.
    if (at_top_) return;
    const double total = pending_after_ + height;
    if (y_ - total < bottom_ - FUZZ) {
        new_page();
        return;
    }
    y_ -= total;
    pending_after_ = 0;
}

void PdfFlow::table(const std::vector<double>& widths, const std::vector<QStringList>& rows,
                    const PdfTableStyle& style) {
    if (rows.empty()) return;
    double table_width = 0;
    for (double w : widths) table_width += w;
    const double x0 = left_ + (content_width() - table_width) / 2;
    const double body_h = style.leading + style.padding_top + style.padding_bottom;
    const double header_h = style.leading + style.padding_top + style.header_bottom_padding;
    auto height_of = [&](std::size_t i) { return style.header_row && i == 0 ? header_h : body_h; };

    // The first rows must fit where the table starts; a header row keeps its first body row with it.
    double lead = height_of(0);
    if (style.header_row && rows.size() > 1) lead += body_h;
    place(0, lead);

    int body_index = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double h = height_of(i);
        if (y_ - h < bottom_ - FUZZ && !at_top_) new_page();
        const bool header = style.header_row && i == 0;
        draw_row(widths, x0, y_, rows[i], header, header ? -1 : body_index, style);
        // Each row rules all four sides after its fill, which would otherwise hide the rule above it.
        page_->set_stroke_color(style.grid.r, style.grid.g, style.grid.b);
        page_->set_line_width(style.grid_width);
        page_->line(x0, y_, x0 + table_width, y_);
        page_->line(x0, y_ - h, x0 + table_width, y_ - h);
        double x = x0;
        page_->line(x, y_, x, y_ - h);
        for (double w : widths) {
            x += w;
            page_->line(x, y_, x, y_ - h);
        }
        if (!header) ++body_index;
        y_ -= h;
        at_top_ = false;
    }
    pending_after_ = 0;
}

void PdfFlow::draw_row(const std::vector<double>& widths, double x0, double top, const QStringList& cells, bool header,
                       int body_index, const PdfTableStyle& style) {
    const double h = style.leading + style.padding_top + (header ? style.header_bottom_padding : style.padding_bottom);
    const double bottom = top - h;
    double table_width = 0;
    for (double w : widths) table_width += w;

    std::optional<PdfColor> row_fill;
    if (header) {
        row_fill = style.header_fill;
    } else if (style.alternate_fill && body_index % 2 == 1) {
        row_fill = style.alternate_fill;
    } else {
        row_fill = style.body_fill;
    }
    if (row_fill) {
        fill_color(*page_, *row_fill);
        page_->fill_rect(x0, bottom, table_width, h);
    }
    if (!header && style.first_column_fill && !widths.empty()) {
        fill_color(*page_, *style.first_column_fill);
        page_->fill_rect(x0, bottom, widths[0], h);
    }

    const double size = header ? style.header_size : style.body_size;
    const double baseline =
        bottom + (header ? style.header_bottom_padding : style.padding_bottom) + style.leading - size;
    page_->set_font(header ? style.header_font : style.body_font, size);
    const PdfColor text = header ? style.header_text : style.body_text;
    fill_color(*page_, text);
    double x = x0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c < static_cast<std::size_t>(cells.size()) && !cells[int(c)].isEmpty()) {
            page_->text(x + style.padding_left, baseline, one_line(cells[int(c)]));
        }
        x += widths[c];
    }
}

QByteArray PdfFlow::to_bytes() { return doc_.to_bytes(); }

void PdfFlow::save(const QString& path) { doc_.save(path); }

}  // namespace varnolek::exporting
