#include "varnolek/services/label_service.h"

#include "varnolek/export/cell_text.h"
#include "varnolek/export/docx_writer.h"
#include "varnolek/export/pdf_document.h"
#include "varnolek/export/png_file.h"
#include "varnolek/export/xlsx_writer.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/logger.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace varnolek::services {

namespace {

LabelTemplate layout(const char* key, const char* description, int cols, int rows, double width, double height,
                     double top = 0.0, double left = 0.0, double gap_x = 0.0, double gap_y = 0.0) {
    const int count = QString::fromLatin1(key).toInt();
    return {QString::fromLatin1(key) + QStringLiteral(" Etiket"), QString::fromUtf8(description), count, cols, rows,
            width, height, top, left, gap_x, gap_y};
}

// Every label of every layout lies on the page: the layouts whose label stock fills the page
// height start nearer the top edge (and "8" has no row gap).
std::vector<LabelTemplateTable::Entry> template_entries() {
    return {
        {QStringLiteral("1"), layout("1", "210×297mm — Tam sayfa", 1, 1, 210, 297)},
        {QStringLiteral("2"), layout("2", "210×148mm — Büyük kargo", 1, 2, 210, 148, 0.5)},
        {QStringLiteral("4"), layout("4", "105×148mm — A6 kargo", 2, 2, 105, 148, 0.5)},
        {QStringLiteral("8"), layout("8", "105×74mm — Adres etiketi", 2, 4, 105, 74, 0.5, 0, 0, 0)},
        {QStringLiteral("10"), layout("10", "99.1×57mm — Kargo/adres", 2, 5, 99.1, 57, 6.0, 5.9, 2, 0)},
        {QStringLiteral("16"), layout("16", "105×37mm — Raf etiketi", 2, 8, 105, 37, 0.5)},
        {QStringLiteral("21"), layout("21", "70×42.3mm — Ürün barkodu", 3, 7, 70, 42.3, 0.45)},
        {QStringLiteral("24"), layout("24", "70×35mm — Standart barkod", 3, 8, 70, 35, 8.5)},
        {QStringLiteral("33"), layout("33", "70×25.4mm — Küçük barkod", 3, 11, 70, 25.4, 10.7)},
        {QStringLiteral("40"), layout("40", "52.5×29.7mm — Parça barkodu", 4, 10, 52.5, 29.7)},
        {QStringLiteral("65"), layout("65", "38.1×21.2mm — Küçük parça", 5, 13, 38.1, 21.2, 10.7, 4.7, 2.5)},
    };
}

qint64 floor_div(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

qint64 floor_mod(qint64 a, qint64 b) { return a - floor_div(a, b) * b; }

QString error_text(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const Refusal*>(&error)) return refusal->message();
    return platform::exception_text(error);
}

// The labels of one page: items [first, first + count) from slot `first_slot` on.
struct PagePlan {
    int first_item = 0;
    int count = 0;
    qint64 first_slot = 0;  // below 0 for a start before the first slot
};

constexpr quint32 DOTS_PER_METER = 11811;  // 300 dpi

struct RenderedPage {
    QByteArray png;
    std::exception_ptr error;
};

// A barcode picture of a list: the PNG and its size as the generator made it; no PNG when the
// code cannot be drawn.
struct ListPicture {
    QByteArray png;
    QSize size;
};

// A list picture as PNG: grayscale (the pictures are black and white, so a third of the RGB
// data to compress) at a fast compression level; the 300 dpi of a Code 128 picture is kept.
QByteArray list_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(70);  // zlib level 3
    if (!writer.write(image)) throw std::runtime_error("the picture could not be encoded as PNG");
    return bytes;
}

// The pictures of every item, made side by side as the label sheets are.
std::vector<ListPicture> make_list_pictures(const BarcodeService& barcodes, const std::vector<LabelListEntry>& entries,
                                            bool qr, int qr_size, std::atomic<int>* done) {
    return QtConcurrent::blockingMapped<std::vector<ListPicture>>(entries, [&](const LabelListEntry& e) {
        ListPicture picture;
        try {
            const QImage image = qr ? barcodes.qrcode_image(e.barcode, qr_size)
                                    : barcodes.code128_image(e.barcode).convertToFormat(QImage::Format_Grayscale8);
            picture = {list_png(image), image.size()};
        } catch (...) {
            // The generator has logged why; the list shows a stand-in text for this item.
        }
        if (done) ++*done;
        return picture;
    });
}

// How a refusal names the item: by its barcode, or by its number when the barcode itself is
// what cannot be written.
QString record_name(const LabelListEntry& entry) {
    if (exporting::forbidden_control(entry.barcode)) return QStringLiteral("Ekipman %1").arg(entry.id);
    return QStringLiteral("Ekipman ") + entry.barcode;
}

// Each worker draws a run of neighbouring pages on one page canvas and one row buffer (9 MB and
// more each); at most this many run at once.
constexpr int MAX_PAGE_WORKERS = 8;

}  // namespace

const LabelTemplateTable LABEL_TEMPLATES(template_entries());

const LabelTemplate* LabelTemplateTable::find(const QString& key) const {
    for (const auto& [k, t] : entries_)
        if (k == key) return &t;
    return nullptr;
}

const LabelTemplate& LabelTemplateTable::at(const QString& key) const {
    if (const LabelTemplate* t = find(key)) return *t;
    throw std::out_of_range("no label template " + key.toStdString());
}

QStringList LabelTemplateTable::keys() const {
    QStringList list;
    for (const auto& entry : entries_) list << entry.first;
    return list;
}

LabelService::LabelService() {
    // Fonts are registered once, here on the GUI thread, before any page is drawn on a worker.
    (void)label_font_family();
}

namespace {

// One label of `width` × `height` pixels drawn with `painter` from its origin, on a white ground.
void draw_label(QPainter& painter, const BarcodeService& barcodes, const LabelItem& item, int width, int height,
                const QString& barcode_type) {
    const bool is_tiny = height < mm_to_px(25);
    const bool is_small = height < mm_to_px(35);
    int title_size = 0;
    int detail_size = 0;
    if (is_tiny) {
        title_size = std::max(8, height / 10);
        detail_size = std::max(6, height / 14);
    } else if (is_small) {
        title_size = std::max(10, height / 8);
        detail_size = std::max(8, height / 12);
    } else {
        title_size = std::max(14, height / 8);
        detail_size = std::max(10, height / 12);
    }
    QFont title_font = fallback_label_font();
    QFont detail_font = title_font;
    if (label_font_family()) {
        title_font = label_font(title_size);
        detail_font = label_font(detail_size);
    } else {
        title_size = detail_size = title_font.pixelSize();
    }

    const int pad = std::max(4, width / 50);
    int y = pad;
    const auto line = [&](const QString& text, const QFont& font, const QColor& color) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(pad, y + QFontMetrics(font).ascent(), text);
    };
    const QColor detail_color(0x55, 0x55, 0x55);
    if (!item.title.isEmpty()) {
        line(item.title, title_font, Qt::black);
        y += title_size + 2;
    }
    if (!item.subtitle.isEmpty() && !is_tiny) {
        line(item.subtitle, detail_font, detail_color);
        y += detail_size + 2;
    }
    if (!item.serial.isEmpty() && !is_tiny) {
        line(QStringLiteral("S/N: ") + item.serial, detail_font, detail_color);
        y += detail_size + 2;
    }

    const int area_h = height - y - pad;
    const int area_w = width - 2 * pad;
    if (area_h > mm_to_px(5) && area_w > mm_to_px(10)) {
        try {
            QImage picture;
            if (barcode_type == BARCODE_TYPE_QRCODE) {
                picture = barcodes.qrcode_image(item.barcode, std::min(area_w, area_h));
            } else {
                picture = barcodes.code128_image(item.barcode, item.show_barcode_text);
            }
            const double scale =
                std::min({double(area_w) / picture.width(), double(area_h) / picture.height(), 1.0});
            const int new_w = int(picture.width() * scale);
            const int new_h = int(picture.height() * scale);
            if (new_w <= 0 || new_h <= 0)
                throw std::invalid_argument(fmt::format("the barcode shrinks to {} x {} pixels", new_w, new_h));
            if (new_w != picture.width() || new_h != picture.height())
                picture = picture.scaled(new_w, new_h, Qt::IgnoreAspectRatio,
                                         picture.depth() == 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
            painter.drawImage(pad + (area_w - new_w) / 2, y, picture);
        } catch (const std::exception& e) {
            LOG_WARNING(QStringLiteral("Barcode render failed for ") + item.barcode + QStringLiteral(": ") + error_text(e));
            line(item.barcode, detail_font, Qt::black);
        }
    }

    painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width - 1, height - 1);
}

void refuse_label_size(int width, int height) {
    if (width <= 0 || height <= 0)
        throw Refusal(QStringLiteral("Etiket oluşturulamadı: label size must be positive, got %1 x %2").arg(width).arg(height));
}

}  // namespace

QImage LabelService::_render_label(const LabelItem& item, int width, int height, const QString& barcode_type) const {
    refuse_label_size(width, height);
    QImage canvas(width, height, QImage::Format_Grayscale8);
    if (canvas.isNull())
        throw Refusal(QStringLiteral("Etiket oluşturulamadı: a label of %1 x %2 pixels could not be created").arg(width).arg(height));
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    draw_label(painter, _barcode_service, item, width, height, barcode_type);
    painter.end();
    return canvas;
}

QList<QByteArray> LabelService::generate_sheet(const QString& template_key, const std::vector<LabelItem>& items,
                                               const QString& barcode_type, int start_position,
                                               const PageReady& on_page) const {
    const LabelTemplate* tpl = LABEL_TEMPLATES.find(template_key);
    if (tpl == nullptr) throw Refusal(QStringLiteral("Bilinmeyen etiket şablonu: ") + template_key);

    const int per_sheet = tpl->labels_per_sheet;
    const int n = int(items.size());
    std::vector<PagePlan> plans;
    for (int index = 0; index < n;) {
        const qint64 first_slot = plans.empty() ? qint64(start_position) - 1 : 0;
        const int count = int(std::clamp<qint64>(per_sheet - first_slot, 0, n - index));
        plans.push_back({index, count, first_slot});
        index += count;
    }

    const int width = tpl->label_width_px();
    const int height = tpl->label_height_px();
    const int left = mm_to_px(tpl->margin_left_mm);
    const int top = mm_to_px(tpl->margin_top_mm);
    const int step_x = width + mm_to_px(tpl->gap_x_mm);
    const int step_y = height + mm_to_px(tpl->gap_y_mm);
    const int cols = tpl->cols;
    refuse_label_size(width, height);
    // Pages are independent, so runs of them are drawn side by side; the first failure in page
    // order is the one a page-by-page run would have met, and each run stops at its first.
    const auto render_run = [&](const std::pair<std::size_t, std::size_t>& run) {
        std::vector<RenderedPage> results;
        // A byte a pixel: a quarter of the memory of a colour canvas, for the same black and white.
        QImage page(A4_WIDTH_PX, A4_HEIGHT_PX, QImage::Format_Grayscale8);
        QByteArray rows;
        for (std::size_t p = run.first; p < run.second; ++p) {
            const PagePlan& plan = plans[p];
            RenderedPage result;
            try {
                if (page.isNull()) throw std::runtime_error("the page canvas could not be created");
                page.fill(Qt::white);
                QPainter painter(&page);
                for (int i = 0; i < plan.count; ++i) {
                    const qint64 slot = plan.first_slot + i;
                    const qint64 x = left + floor_mod(slot, cols) * step_x;
                    const qint64 y = top + floor_div(slot, cols) * step_y;
                    // A label far above the page (a start well before the first slot) shows nothing.
                    if (y + height <= 0) continue;
                    // Drawn straight onto the page, inside its own slot: the marks a label picture
                    // of its own would carry, without a picture the size of a page for each.
                    painter.save();
                    painter.translate(int(x), int(y));
                    painter.setClipRect(0, 0, width, height);
                    draw_label(painter, _barcode_service, items[std::size_t(plan.first_item + i)], width, height,
                               barcode_type);
                    painter.restore();
                }
                painter.end();
                result.png = exporting::encode_grayscale_png(page, rows, DOTS_PER_METER);
            } catch (...) {
                result.error = std::current_exception();
            }
            const bool failed = bool(result.error);
            const bool go_on = failed || !on_page || on_page(qsizetype(p), result.png);
            results.push_back(std::move(result));
            if (failed || !go_on) break;
        }
        return results;
    };

    const int workers = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, MAX_PAGE_WORKERS);
    const std::size_t run_count = std::min(plans.size(), std::size_t(workers));
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t r = 0; r < run_count; ++r)
        runs.emplace_back(plans.size() * r / run_count, plans.size() * (r + 1) / run_count);
    std::vector<std::vector<RenderedPage>> rendered;
    if (runs.size() == 1) {
        rendered.push_back(render_run(runs.front()));
    } else {
        rendered = QtConcurrent::blockingMapped<std::vector<std::vector<RenderedPage>>>(runs, render_run);
    }

    QList<QByteArray> pages;
    pages.reserve(qsizetype(plans.size()));
    for (const auto& run : rendered)
        for (const RenderedPage& page : run) {
            if (page.error) std::rethrow_exception(page.error);
            pages.push_back(page.png);
        }
    return pages;
}

QByteArray LabelService::page_image_file(const QByteArray& page) {
    QImage image;
    if (!image.loadFromData(page, "PNG")) throw Refusal(QStringLiteral("Sayfa resmi okunamadı."));
    if (image.format() != QImage::Format_Grayscale8) image = image.convertToFormat(QImage::Format_Grayscale8);
    return exporting::encode_rgb_png(image, DOTS_PER_METER);
}

void LabelService::check_label_list(const std::vector<LabelListEntry>& entries, LabelListFormat format) {
    const bool sheet = format == LabelListFormat::Spreadsheet;
    const QString columns[] = {QStringLiteral("Barkod"), sheet ? QStringLiteral("Marka/Model") : QStringLiteral("Ekipman"),
                               sheet ? QStringLiteral("Kategori") : QStringLiteral("Kategori/S.No"),
                               sheet ? QStringLiteral("Seri No") : QStringLiteral("Kategori/S.No")};
    for (const LabelListEntry& e : entries) {
        const QString* texts[] = {&e.barcode, &e.name, &e.category, &e.serial};
        for (std::size_t c = 0; c < 4; ++c)
            if (const auto code = exporting::forbidden_control(*texts[c]))
                throw Refusal(exporting::forbidden_control_message(record_name(e), columns[c], *code));
    }
}

void LabelService::save_label_list_xlsx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                                        const QString& path, std::atomic<int>* done) const {
    check_label_list(entries, LabelListFormat::Spreadsheet);
    const bool qr = barcode_type == BARCODE_TYPE_QRCODE;
    const std::vector<ListPicture> pictures = make_list_pictures(_barcode_service, entries, qr, 120, done);
    exporting::XlsxWorkbook book({.file_path = path});
    exporting::XlsxSheet sheet = book.add_sheet(QStringLiteral("Etiketler"));
    const exporting::XlsxFormat header =
        book.format({.bold = true, .font_size = 11, .font_color = 0xFFFFFF, .solid_fill = 0x4C69A5, .centered = true});
    const QStringList headers{QStringLiteral("Barkod"), QStringLiteral("Marka/Model"), QStringLiteral("Kategori"),
                              QStringLiteral("Seri No"), QStringLiteral("Barkod Görsel")};
    for (int c = 0; c < headers.size(); ++c) sheet.write_text(0, c, headers[c], header);
    const double widths[] = {18, 25, 18, 18, 30};
    for (int c = 0; c < 5; ++c) sheet.set_column_stored_width(c, c, widths[c]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LabelListEntry& e = entries[i];
        const int r = int(i) + 1;
        sheet.write_text(r, 0, e.barcode);
        sheet.write_text(r, 1, e.name);
        sheet.write_text(r, 2, e.category);
        sheet.write_text(r, 3, e.serial);
        const ListPicture& picture = pictures[i];
        if (picture.png.isEmpty() || picture.size.isEmpty()) {
            sheet.write_text(r, 4, QStringLiteral("[barkod oluşturulamadı]"));
            continue;
        }
        // Shown 180 pixels wide and 120 (QR) or 60 high, whatever the picture's own size.
        const double dpi = exporting::png_dpi(picture.png);
        const double shown_height = qr ? 120.0 : 60.0;
        sheet.insert_image(r, 4, picture.png, 180.0 * dpi / (96.0 * picture.size.width()),
                           shown_height * dpi / (96.0 * picture.size.height()));
        sheet.set_row_height(r, qr ? 95 : 50);
    }
    book.save();
}

void LabelService::save_label_list_docx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                                        const QString& path, std::atomic<int>* done) const {
    check_label_list(entries, LabelListFormat::Document);
    const bool qr = barcode_type == BARCODE_TYPE_QRCODE;
    const std::vector<ListPicture> pictures = make_list_pictures(_barcode_service, entries, qr, 150, done);
    exporting::DocxDocument document;
    document.add_heading(QStringLiteral("Ekipman Barkod Etiketleri"), 1).alignment = exporting::DocxAlignment::Center;
    document.add_paragraph(QStringLiteral("Toplam: %1 ekipman").arg(entries.size()));
    exporting::DocxTable& table = document.add_table(1, 4, QStringLiteral("TableGrid"));
    table.autofit = true;
    const QStringList headers{QStringLiteral("Barkod"), QStringLiteral("Ekipman"), QStringLiteral("Kategori/S.No"),
                              QStringLiteral("Barkod Görsel")};
    for (int c = 0; c < 4; ++c) {
        exporting::DocxCell& cell = table.cell(0, c);
        cell.set_text(headers[c]);
        for (exporting::DocxParagraph& p : cell.paragraphs) {
            p.alignment = exporting::DocxAlignment::Center;
            p.set_bold(true, 10);
        }
    }
    // Every picture fits its cell: a word processor clips what stands out of it.
    const double picture_mm = std::floor(table.cell_content_width_mm() * 10.0) / 10.0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LabelListEntry& e = entries[i];
        std::vector<exporting::DocxCell>& cells = table.add_row();
        cells[0].set_text(e.barcode);
        cells[1].set_text(e.name);
        cells[2].set_text(e.category + (e.serial.isEmpty() ? QString() : QStringLiteral("\nS/N: ") + e.serial));
        const ListPicture& picture = pictures[i];
        if (picture.png.isEmpty() || picture.size.isEmpty()) {
            cells[3].set_text(QStringLiteral("[barkod]"));
            continue;
        }
        exporting::DocxRun run;
        run.picture = exporting::DocxPicture::from_png(picture.png, picture.size, picture_mm);
        cells[3].first_paragraph().runs.push_back(std::move(run));
    }
    document.save(path);
}

QByteArray LabelService::generate_pdf(const QString& template_key, const std::vector<LabelItem>& items,
                                      const QString& barcode_type, int start_position) const {
    const QList<QByteArray> pages = generate_sheet(template_key, items, barcode_type, start_position);
    if (pages.isEmpty()) throw Refusal(QStringLiteral("Etiket oluşturulamadı — öğe yok."));
    // The pages' own compressed rows become the PDF's pictures, unchanged.
    return exporting::pdf_from_png_pages(pages, DPI);
}

}  // namespace varnolek::services
