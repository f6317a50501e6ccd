#include "varnolek/services/label_service.h"

#include "varnolek/export/cell_text.h"
#include "varnolek/export/docx_writer.h"
#include "varnolek/export/pdf_document.h"
#include "varnolek/export/png_file.h"
#include "varnolek/export/xlsx_writer.h"
#include "varnolek/platform/free_memory.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>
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

// The header row of the label list: one line of its bold text, whatever the picture rows' height.
constexpr double HEADER_ROW_HEIGHT = 20;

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

// A list picture as PNG of one bit a pixel: the bars and modules are black and white on whole
// pixels, so they stay exactly as drawn, and only the grey edge of the barcode's text goes; the
// picture is a fifth of a grayscale one, which a sheet of tens of thousands of them needs (the
// spreadsheet writer holds every picture until the file is written). The 300 dpi of a Code 128
// picture is kept.
QByteArray list_png(const QImage& image) {
    const QImage mono = image.format() == QImage::Format_Mono
                            ? image
                            : image.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(mono)) throw std::runtime_error("the picture could not be encoded as PNG");
    return bytes;
}

// A pool of a run's own: Qt's global one also serves the painting of the window (its smooth
// scaling among others), which a long run there would hold up.
class RunPool {
public:
    explicit RunPool(int workers) : pool_(std::make_unique<QThreadPool>()) {
        pool_->setMaxThreadCount(workers);
        pool_->setExpiryTimeout(-1);  // the run's threads stay until it ends
    }
    ~RunPool() {
        pool_.reset();  // waits for the tasks, then ends the threads and what they kept (font caches)
        platform::release_free_memory();
    }
    QThreadPool* get() { return pool_.get(); }

private:
    std::unique_ptr<QThreadPool> pool_;
};

// The pictures of a list in item order, drawn a batch at a time on a pool of their own, so that
// only one batch is held whatever the length of the list.
class ListPictures {
public:
    ListPictures(const BarcodeService& barcodes, const std::vector<LabelListEntry>& entries, bool qr, int qr_size,
                 int workers, utils::JobControl* control)
        : barcodes_(barcodes), entries_(entries), qr_(qr), qr_size_(qr_size), pool_(workers),
          batch_size_(std::size_t(64 * workers)), control_(control) {}

    // Item i's picture; i goes up one at a time from 0.
    const ListPicture& at(std::size_t i) {
        if (i < first_ || i >= first_ + batch_.size()) draw_from(i);
        if (control_) control_->advance();
        return batch_[i - first_];
    }

private:
    void draw_from(std::size_t first) {
        if (control_) control_->check();
        batch_.clear();  // freed before the next batch is drawn
        first_ = first;
        std::vector<std::size_t> indices;
        for (std::size_t i = first; i < entries_.size() && indices.size() < batch_size_; ++i) indices.push_back(i);
        batch_ = QtConcurrent::blockingMapped<std::vector<ListPicture>>(pool_.get(), indices, [this](std::size_t i) {
            ListPicture picture;
            if (control_ && control_->cancelled()) return picture;
            try {
                const QImage image = qr_ ? barcodes_.qrcode_image(entries_[i].barcode, qr_size_)
                                         : barcodes_.code128_image(entries_[i].barcode);
                picture = {list_png(image), image.size()};
            } catch (...) {
                // The generator has logged why; the list shows a stand-in text for this item.
            }
            return picture;
        });
        if (control_) control_->check();
    }

    const BarcodeService& barcodes_;
    const std::vector<LabelListEntry>& entries_;
    bool qr_;
    int qr_size_;
    RunPool pool_;
    std::size_t batch_size_;
    utils::JobControl* control_;
    std::size_t first_ = 0;
    std::vector<ListPicture> batch_;
};

// How a refusal names the item: by its barcode, or by its number when the barcode itself is
// what cannot be written.
QString record_name(const LabelListEntry& entry) {
    if (exporting::forbidden_control(entry.barcode)) return QStringLiteral("Ekipman %1").arg(entry.id);
    return QStringLiteral("Ekipman ") + entry.barcode;
}

// Each worker draws on a page canvas of its own (9 MB); at most this many at once.
constexpr int MAX_WORKERS = 8;

int default_workers() { return std::clamp(QThread::idealThreadCount() - 1, 1, MAX_WORKERS); }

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

LabelService::LabelService() : _workers(default_workers()) {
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
            // Scaled as it is drawn: QImage::scaled would split the work over Qt's global pool
            // and wait for it there, which the pages drawn side by side on a pool of their own
            // would turn into a queue.
            const QRect target(pad + (area_w - new_w) / 2, y, new_w, new_h);
            if (target.size() == picture.size()) {
                painter.drawImage(target.topLeft(), picture);
            } else {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, picture.depth() != 1);
                painter.drawImage(target, picture);
                painter.restore();
            }
        } catch (const std::exception& e) {
            LOG_WARNING(QStringLiteral("Barcode render failed for ") + item.barcode + QStringLiteral(": ") + error_text(e));
            line(item.barcode, detail_font, Qt::black);
        }
    }

    // The outermost ring of pixels, as four filled edges: a stroked outline takes a path through
    // the raster engine that waits on Qt's global pool, which pages drawn side by side on a pool
    // of their own turn into a queue.
    const QColor frame(0xcc, 0xcc, 0xcc);
    painter.fillRect(0, 0, width, 1, frame);
    painter.fillRect(0, height - 1, width, 1, frame);
    painter.fillRect(0, 0, 1, height, frame);
    painter.fillRect(width - 1, 0, 1, height, frame);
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

qsizetype LabelService::sheet_count(const LabelTemplate& tpl, qsizetype count, int start_position) {
    if (count <= 0) return 0;
    const qsizetype per_sheet = tpl.labels_per_sheet;
    const qsizetype first_free = std::max<qsizetype>(0, per_sheet - (qsizetype(start_position) - 1));
    if (count <= first_free) return 1;
    return 1 + (count - first_free + per_sheet - 1) / per_sheet;
}

void LabelService::set_workers(int workers) { _workers = std::clamp(workers, 1, MAX_WORKERS); }

QList<QByteArray> LabelService::generate_sheet(const QString& template_key, const std::vector<LabelItem>& items,
                                               const QString& barcode_type, int start_position) const {
    QList<QByteArray> pages;
    render_pages(template_key, items, barcode_type, start_position,
                 [&](qsizetype, const QByteArray& png) { pages.push_back(png); });
    return pages;
}

void LabelService::render_pages(const QString& template_key, const std::vector<LabelItem>& items,
                                const QString& barcode_type, int start_position, const PageSink& sink,
                                utils::JobControl* control) const {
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
    if (control) control->set_total(int(plans.size()));

    const int width = tpl->label_width_px();
    const int height = tpl->label_height_px();
    const int left = mm_to_px(tpl->margin_left_mm);
    const int top = mm_to_px(tpl->margin_top_mm);
    const int step_x = width + mm_to_px(tpl->gap_x_mm);
    const int step_y = height + mm_to_px(tpl->gap_y_mm);
    const int cols = tpl->cols;
    refuse_label_size(width, height);
    // Last, once the canvases below are gone too.
    const auto released = qScopeGuard([] { platform::release_free_memory(); });
    // Each worker keeps a canvas for the run: a new one for every page would have the system
    // hand out and clear 9 MB a page.
    QMutex canvases_mutex;
    std::vector<QImage> canvases;
    const auto render_page = [&](std::size_t p) {
        RenderedPage result;
        if (control && control->cancelled()) return result;
        QImage page;
        {
            const QMutexLocker lock(&canvases_mutex);
            if (!canvases.empty()) {
                page = std::move(canvases.back());
                canvases.pop_back();
            }
        }
        try {
            const PagePlan& plan = plans[p];
            // A byte a pixel: a quarter of the memory of a colour canvas, for the same black and white.
            if (page.isNull()) page = QImage(A4_WIDTH_PX, A4_HEIGHT_PX, QImage::Format_Grayscale8);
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
            QByteArray rows;
            result.png = exporting::encode_grayscale_png(page, rows, DOTS_PER_METER);
        } catch (...) {
            result.error = std::current_exception();
        }
        if (!page.isNull()) {
            const QMutexLocker lock(&canvases_mutex);
            canvases.push_back(std::move(page));
        }
        return result;
    };

    // Pages are independent: a batch of them is drawn side by side, then handed on in page order
    // and dropped, so that a run of any length holds one batch. The first failure in page order is
    // the one a page-by-page run would have met.
    RunPool pool(_workers);
    const std::size_t batch_size = std::size_t(2 * _workers);
    for (std::size_t first = 0; first < plans.size(); first += batch_size) {
        if (control) control->check();
        std::vector<std::size_t> batch;
        for (std::size_t p = first; p < plans.size() && batch.size() < batch_size; ++p) batch.push_back(p);
        std::vector<RenderedPage> drawn =
            QtConcurrent::blockingMapped<std::vector<RenderedPage>>(pool.get(), batch, render_page);
        if (control) control->check();
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            if (drawn[k].error) std::rethrow_exception(drawn[k].error);
            sink(qsizetype(first + k), drawn[k].png);
            drawn[k].png.clear();
            if (control) control->advance();
        }
    }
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
                                        const QString& path, utils::JobControl* control) const {
    check_label_list(entries, LabelListFormat::Spreadsheet);
    const bool qr = barcode_type == BARCODE_TYPE_QRCODE;
    if (control) control->set_total(int(entries.size()));
    ListPictures pictures(_barcode_service, entries, qr, 120, _workers, control);
    // Rows go to the file as they are written; the pictures' anchors are then reckoned with the
    // sheet's default row height, which is therefore the picture rows' own.
    exporting::XlsxWorkbook book({.constant_memory = true, .file_path = path});
    exporting::XlsxSheet sheet = book.add_sheet(QStringLiteral("Etiketler"));
    const double picture_row = qr ? 95 : 50;
    sheet.set_default_row_height(picture_row);
    const exporting::XlsxFormat header =
        book.format({.bold = true, .font_size = 11, .font_color = 0xFFFFFF, .solid_fill = 0x4C69A5, .centered = true});
    const QStringList headers{QStringLiteral("Barkod"), QStringLiteral("Marka/Model"), QStringLiteral("Kategori"),
                              QStringLiteral("Seri No"), QStringLiteral("Barkod Görsel")};
    for (int c = 0; c < headers.size(); ++c) sheet.write_text(0, c, headers[c], header);
    sheet.set_row_height(0, HEADER_ROW_HEIGHT);
    const double widths[] = {18, 25, 18, 18, 30};
    for (int c = 0; c < 5; ++c) sheet.set_column_stored_width(c, c, widths[c]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LabelListEntry& e = entries[i];
        const int r = int(i) + 1;
        sheet.write_text(r, 0, e.barcode);
        sheet.write_text(r, 1, e.name);
        sheet.write_text(r, 2, e.category);
        sheet.write_text(r, 3, e.serial);
        const ListPicture& picture = pictures.at(i);
        if (picture.png.isEmpty() || picture.size.isEmpty()) {
            sheet.write_text(r, 4, QStringLiteral("[barkod oluşturulamadı]"));
            continue;
        }
        // Shown 180 pixels wide and 120 (QR) or 60 high, whatever the picture's own size.
        const double dpi = exporting::png_dpi(picture.png);
        const double shown_height = qr ? 120.0 : 60.0;
        sheet.insert_image(r, 4, picture.png, 180.0 * dpi / (96.0 * picture.size.width()),
                           shown_height * dpi / (96.0 * picture.size.height()));
        sheet.set_row_height(r, picture_row);
    }
    if (control) {
        control->check();
        control->set_total(0);  // the workbook is packed in one step whose length it does not tell
    }
    book.save();
}

void LabelService::save_label_list_docx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                                        const QString& path, utils::JobControl* control) const {
    check_label_list(entries, LabelListFormat::Document);
    const bool qr = barcode_type == BARCODE_TYPE_QRCODE;
    if (control) control->set_total(int(entries.size()));
    ListPictures pictures(_barcode_service, entries, qr, 150, _workers, control);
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
    exporting::DocxRowSource rows;
    rows.count = entries.size();
    rows.picture_column = 3;
    rows.picture = [&](std::size_t i) -> std::optional<exporting::DocxPicture> {
        const ListPicture& picture = pictures.at(i);
        if (picture.png.isEmpty() || picture.size.isEmpty()) return std::nullopt;
        try {
            return exporting::DocxPicture::from_png(picture.png, picture.size, picture_mm);
        } catch (const exporting::DocxError&) {
            return std::nullopt;  // the row shows the stand-in text
        }
    };
    // The rows are written after the pictures: the count starts again for them, and for the packing.
    rows.cells = [&](std::size_t i, bool has_picture) {
        if (control) {
            if (i == 0) control->set_done(0);
            control->check();
            control->advance();
        }
        const LabelListEntry& e = entries[i];
        std::vector<exporting::DocxCell> cells(4);
        cells[0].set_text(e.barcode);
        cells[1].set_text(e.name);
        cells[2].set_text(e.category + (e.serial.isEmpty() ? QString() : QStringLiteral("\nS/N: ") + e.serial));
        if (!has_picture) cells[3].set_text(QStringLiteral("[barkod]"));
        return cells;
    };
    bool packing = false;
    rows.packed = [&](std::size_t i) {
        if (!control) return;
        if (!packing) {
            packing = true;
            control->set_done(0);
        }
        control->check();
        control->set_done(int(i) + 1);
    };
    document.save(path, rows);
}

QByteArray LabelService::generate_pdf(const QString& template_key, const std::vector<LabelItem>& items,
                                      const QString& barcode_type, int start_position) const {
    const QList<QByteArray> pages = generate_sheet(template_key, items, barcode_type, start_position);
    if (pages.isEmpty()) throw Refusal(QStringLiteral("Etiket oluşturulamadı — öğe yok."));
    // The pages' own compressed rows become the PDF's pictures, unchanged.
    return exporting::pdf_from_png_pages(pages, DPI);
}

void LabelService::save_pdf(const QString& template_key, const std::vector<LabelItem>& items,
                            const QString& barcode_type, int start_position, const QString& path,
                            utils::JobControl* control) const {
    if (!LABEL_TEMPLATES.contains(template_key))
        throw Refusal(QStringLiteral("Bilinmeyen etiket şablonu: ") + template_key);
    if (items.empty()) throw Refusal(QStringLiteral("Etiket oluşturulamadı — öğe yok."));
    utils::AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) file.commit();  // throws why the file cannot be made
    try {
        exporting::PdfPictureStream pdf(file, DPI);
        render_pages(template_key, items, barcode_type, start_position,
                     [&](qsizetype, const QByteArray& png) { pdf.add_page(png); }, control);
        pdf.finish();
    } catch (const exporting::PdfError&) {
        // A refused write: the file writer names the cause.
        if (!file.failure_text().isEmpty()) file.commit();
        throw;
    }
    if (control) control->check();
    file.commit();
}

// ---- SpooledPages

SpooledPages::SpooledPages() = default;
SpooledPages::~SpooledPages() = default;

void SpooledPages::append(const QByteArray& png) {
    const auto refuse = [&](const QString& path) {
        throw Refusal(utils::file_write_error_text(path, png.size(), file_ ? file_->errorString() : QString()));
    };
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("varnolek-pages-XXXXXX")));
        if (!file->open()) refuse(QDir::tempPath());
        file_ = std::move(file);
    }
    if (!file_->seek(end_) || file_->write(png) != png.size()) refuse(file_->fileName());
    pages_.emplace_back(end_, png.size());
    end_ += png.size();
}

QByteArray SpooledPages::at(qsizetype index) const {
    const auto& [offset, length] = pages_.at(std::size_t(index));
    QByteArray png;
    if (file_->flush() && file_->seek(offset)) png = file_->read(length);
    if (png.size() != length) throw Refusal(QStringLiteral("Sayfa resmi okunamadı."));
    return png;
}

}  // namespace varnolek::services
