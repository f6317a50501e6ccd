#include "varnolek/export/report_pdf.h"

#include <algorithm>

namespace varnolek::exporting {

namespace {

// Rounding in the positions must not push a row that fits exactly onto the next page.
constexpr double FUZZ = 1e-6;

// Line breaks and other control characters print as blanks; the layout breaks lines itself.
QString one_line(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20) c = QChar(u' ');
    }
    return out;
}

// Whether `text` is already what the breaking below would make of it on one line: no control
// character, no blank at either end and no two blanks in a row.
bool is_one_clean_line(const QString& text) {
    QChar previous(u' ');
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c == u' ' && previous == u' ')) return false;
        previous = c;
    }
    return text.isEmpty() || text.back() != u' ';
}

// `text` in lines no wider than `width` as `width_of` measures them: broken at blanks, and a word
// wider than `width` broken between its characters (never inside a surrogate pair). Always at
// least one line, which may be empty.
template <typename Measure>
QStringList fit_lines(const Measure& width_of, const QString& text, double width) {
    const auto fits = [&](const QString& candidate) { return width_of(candidate) <= width + FUZZ; };
    // Most cells fit on one line as they are; widths only grow with the text, so every shorter
    // candidate of the loop below would have fitted too.
    if (is_one_clean_line(text) && fits(text)) return {text};
    const QStringList words = one_line(text).split(QChar(u' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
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

PdfTableStyle::RowFills PdfTableStyle::fills_of(bool header, int body_index) const {
    if (header) return {header_fill, std::nullopt};
    return {alternate_fill && body_index % 2 == 1 ? alternate_fill : body_fill, first_column_fill};
}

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
    font_.reset();
    fill_.reset();
}

void PdfFlow::use_font(PdfFont font, double size) {
    if (font_ && font_->first == font && font_->second == size) return;
    page_->set_font(font, size);
    font_ = std::pair(font, size);
}

void PdfFlow::use_fill(PdfColor color) {
    if (fill_ == color) return;
    page_->set_fill_color(color.r, color.g, color.b);
    fill_ = color;
}

QStringList PdfFlow::wrap(const QString& text, const PdfParagraphStyle& style) {
    return fit_lines([&](const QString& t) { return doc_.text_width(style.font, style.size, t); }, text,
                     content_width());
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
        use_font(style.font, style.size);
        use_fill(style.color);
        const double x = style.centered
                             ? left_ + (content_width() - doc_.text_width(style.font, style.size, line)) / 2
                             : left_;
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
    table(widths, rows.size(), [&rows](std::size_t i) { return rows[i]; }, style);
}

void PdfFlow::table(const std::vector<double>& widths, std::size_t row_count, const RowSource& row,
                    const PdfTableStyle& style) {
    if (row_count == 0) return;
    double table_width = 0;
    for (double w : widths) table_width += w;
    const double x0 = left_ + (content_width() - table_width) / 2;

    // Each cell's text in lines that fit inside the cell; the row is as high as its fullest cell.
    // A row is never higher than a page: lines beyond that are left out rather than drawn below it.
    const auto lay_out = [&](std::size_t i) {
        LaidOutRow r;
        r.header = style.header_row && i == 0;
        const QStringList texts = row(i);
        const PdfFont font = r.header ? style.header_font : style.body_font;
        const double size = r.header ? style.header_size : style.body_size;
        const double pads = style.padding_top + (r.header ? style.header_bottom_padding : style.padding_bottom);
        const int max_lines = std::max(1, int((top_ - bottom_ - pads + FUZZ) / style.leading));
        const auto width_of = [&](const QString& t) { return doc_.text_width(font, size, t); };
        int most = 1;
        r.cells.resize(widths.size());
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString cell = c < static_cast<std::size_t>(texts.size()) ? texts[qsizetype(c)] : QString();
            QStringList& lines = r.cells[c];
            lines = fit_lines(width_of, cell, std::max(0.0, widths[c] - style.padding_left - style.padding_right));
            if (lines.size() > max_lines) lines = lines.mid(0, max_lines);
            most = std::max(most, int(lines.size()));
        }
        r.height = most * style.leading + pads;
        return r;
    };

    // The first rows must fit where the table starts; a header row keeps its first body row with it.
    std::vector<LaidOutRow> first{lay_out(0)};
    if (style.header_row && row_count > 1) first.push_back(lay_out(1));
    double lead = 0;
    for (const LaidOutRow& r : first) lead += r.height;
    place(0, lead);

    std::vector<LaidOutRow> page_rows;
    int body_index = 0;
    for (std::size_t i = 0; i < row_count; ++i) {
        LaidOutRow r = i < first.size() ? std::move(first[i]) : lay_out(i);
        if (y_ - r.height < bottom_ - FUZZ && !at_top_) {
            draw_rows(page_rows, widths, x0, style, !page_rows.empty() && page_rows.front().top >= top_ - FUZZ);
            page_rows.clear();
            new_page();
        }
        r.top = y_;
        r.body_index = r.header ? -1 : body_index++;
        y_ -= r.height;
        at_top_ = false;
        page_rows.push_back(std::move(r));
    }
    draw_rows(page_rows, widths, x0, style, false);
    pending_after_ = 0;
}

void PdfFlow::draw_rows(const std::vector<LaidOutRow>& rows, const std::vector<double>& widths, double x0,
                        const PdfTableStyle& style, bool whole_page) {
    if (rows.empty()) return;
    // A long table repeats the same fills and rules page after page.
    if (whole_page) {
        std::vector<double> key{x0, style.grid_width, double(style.grid.r), double(style.grid.g), double(style.grid.b)};
        key.insert(key.end(), widths.begin(), widths.end());
        for (const LaidOutRow& r : rows) {
            const PdfTableStyle::RowFills fills = style.fills_of(r.header, r.body_index);
            key.insert(key.end(), {r.top, r.height});
            for (const std::optional<PdfColor>& fill : {fills.row, fills.first_cell})
                key.insert(key.end(), {fill ? double(fill->r) : -1.0, fill ? double(fill->g) : -1.0, fill ? double(fill->b) : -1.0});
        }
        // The first page of a kind is drawn as any other; the second draws for itself and the rest.
        auto [seen, first_time] = rows_seen_.try_emplace(std::move(key));
        if (seen->second.stream != nullptr) {
            page_->show_shared_content(seen->second);
            fill_.reset();
        } else if (!first_time) {
            seen->second = page_->begin_shared_content();
            draw_fills_and_rules(rows, widths, x0, style);
            page_->end_shared_content();
            fill_.reset();
        } else {
            draw_fills_and_rules(rows, widths, x0, style);
        }
    } else {
        draw_fills_and_rules(rows, widths, x0, style);
    }

    // No text reaches beyond its own cell, so texts, fills and rules never cover one another. The
    // texts of the header and of the body rows go a column at a time, each line of a column a row
    // below the one before.
    for (std::size_t first = 0; first < rows.size();) {
        const bool header = rows[first].header;
        std::size_t end = first;
        while (end < rows.size() && rows[end].header == header) ++end;
        const double size = header ? style.header_size : style.body_size;
        use_font(header ? style.header_font : style.body_font, size);
        use_fill(header ? style.header_text : style.body_text);
        std::vector<PdfText> texts;
        double cell_x = x0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            for (std::size_t i = first; i < end; ++i) {
                if (c >= rows[i].cells.size()) continue;
                double baseline = rows[i].top - style.padding_top - size;
                for (const QString& line : rows[i].cells[c]) {
                    if (!line.isEmpty()) texts.push_back({cell_x + style.padding_left, baseline, line});
                    baseline -= style.leading;
                }
            }
            cell_x += widths[c];
        }
        page_->texts(texts, rows[first].height);
        first = end;
    }
}

void PdfFlow::draw_fills_and_rules(const std::vector<LaidOutRow>& rows, const std::vector<double>& widths,
                                   double x0, const PdfTableStyle& style) {
    double table_width = 0;
    for (double w : widths) table_width += w;
    for (const LaidOutRow& r : rows) {
        const double bottom = r.top - r.height;
        const PdfTableStyle::RowFills fills = style.fills_of(r.header, r.body_index);
        if (fills.row) {
            use_fill(*fills.row);
            page_->fill_rect(x0, bottom, table_width, r.height);
        }
        if (fills.first_cell && !widths.empty()) {
            use_fill(*fills.first_cell);
            page_->fill_rect(x0, bottom, widths[0], r.height);
        }
    }

    // The rules after every fill, which would otherwise hide part of them: above each row and below
    // the last, and the column lines down all the rows of the page, in one stroke.
    const double top = rows.front().top;
    const double bottom = rows.back().top - rows.back().height;
    std::vector<PdfLine> rules;
    rules.reserve(rows.size() + widths.size() + 2);
    for (const LaidOutRow& r : rows) rules.push_back({x0, r.top, x0 + table_width, r.top});
    rules.push_back({x0, bottom, x0 + table_width, bottom});
    double x = x0;
    rules.push_back({x, top, x, bottom});
    for (double w : widths) {
        x += w;
        rules.push_back({x, top, x, bottom});
    }
    page_->set_stroke_color(style.grid.r, style.grid.g, style.grid.b);
    page_->set_line_width(style.grid_width);
    page_->lines(rules);
}

QByteArray PdfFlow::to_bytes() { return doc_.to_bytes(); }

void PdfFlow::save(const QString& path) { doc_.save(path); }

}  // namespace varnolek::exporting
