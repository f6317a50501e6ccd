#include "varnolek/export/report_pdf.h"

#include <algorithm>

namespace varnolek::exporting {

namespace {

// Rounding in the positions must not push a row that fits exactly onto the next page.
constexpr double FUZZ = 1e-6;

void fill_color(PdfPage& page, PdfColor c) { page.set_fill_color(c.r, c.g, c.b); }

// Line breaks and other control characters print as blanks; the layout breaks lines itself.
QString one_line(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20) c = QChar(u' ');
    }
    return out;
}

// `text` in lines no wider than `width` in the page's current font: broken at blanks, and a word
// wider than `width` broken between its characters (never inside a surrogate pair). Always at
// least one line, which may be empty.
QStringList fit_lines(const PdfPage& page, const QString& text, double width) {
    const QStringList words = one_line(text).split(QChar(u' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    const auto fits = [&](const QString& candidate) { return page.text_width(candidate) <= width + FUZZ; };
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (fits(candidate)) {
            line = candidate;
            continue;
        }
        if (!line.isEmpty()) lines.append(line);
        line.clear();
        if (fits(word)) {
            line = word;
            continue;
        }
        // Too wide for any line: as many characters per line as fit, at least one.
        QString piece;
        for (qsizetype i = 0; i < word.size();) {
            const qsizetype n = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
            const QString next = piece + word.mid(i, n);
            if (!piece.isEmpty() && !fits(next)) {
                lines.append(piece);
                piece = word.mid(i, n);
            } else {
                piece = next;
            }
            i += n;
        }
        line = piece;
    }
    if (!line.isEmpty() || lines.isEmpty()) lines.append(line);
    return lines;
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
    return fit_lines(*page_, text, content_width());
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

    // Each cell's text in lines that fit inside the cell; the row is as high as its fullest cell.
    // A row is never higher than a page: lines beyond that are left out rather than drawn below it.
    std::vector<std::vector<QStringList>> lines(rows.size());
    std::vector<double> heights(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool header = style.header_row && i == 0;
        page_->set_font(header ? style.header_font : style.body_font, header ? style.header_size : style.body_size);
        const double pads = style.padding_top + (header ? style.header_bottom_padding : style.padding_bottom);
        const int max_lines = std::max(1, int((top_ - bottom_ - pads + FUZZ) / style.leading));
        int most = 1;
        lines[i].resize(widths.size());
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString cell = c < static_cast<std::size_t>(rows[i].size()) ? rows[i][int(c)] : QString();
            QStringList cell_lines =
                fit_lines(*page_, cell, std::max(0.0, widths[c] - style.padding_left - style.padding_right));
            if (cell_lines.size() > max_lines) cell_lines = cell_lines.mid(0, max_lines);
            most = std::max(most, int(cell_lines.size()));
            lines[i][c] = std::move(cell_lines);
        }
        heights[i] = most * style.leading + pads;
    }

    // The first rows must fit where the table starts; a header row keeps its first body row with it.
    double lead = heights[0];
    if (style.header_row && rows.size() > 1) lead += heights[1];
    place(0, lead);

    int body_index = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double h = heights[i];
        if (y_ - h < bottom_ - FUZZ && !at_top_) new_page();
        const bool header = style.header_row && i == 0;
        draw_row(widths, x0, y_, h, lines[i], header, header ? -1 : body_index, style);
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

void PdfFlow::draw_row(const std::vector<double>& widths, double x0, double top, double h,
                       const std::vector<QStringList>& cells, bool header, int body_index, const PdfTableStyle& style) {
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
    const double first_baseline = top - style.padding_top - size;
    page_->set_font(header ? style.header_font : style.body_font, size);
    const PdfColor text = header ? style.header_text : style.body_text;
    fill_color(*page_, text);
    double x = x0;
    for (std::size_t c = 0; c < widths.size() && c < cells.size(); ++c) {
        double baseline = first_baseline;
        for (const QString& line : cells[c]) {
            if (!line.isEmpty()) page_->text(x + style.padding_left, baseline, line);
            baseline -= style.leading;
        }
        x += widths[c];
    }
}

QByteArray PdfFlow::to_bytes() { return doc_.to_bytes(); }

void PdfFlow::save(const QString& path) { doc_.save(path); }

}  // namespace varnolek::exporting
