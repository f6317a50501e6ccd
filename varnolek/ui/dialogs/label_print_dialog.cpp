// The label dialog's behaviour: the preview rendered on a worker, printing, and the saved files.
#include "varnolek/ui/dialogs/label_print_dialog.h"

#include "varnolek/platform/free_memory.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/progress_job.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/sharp_picture.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/file_output.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace varnolek::ui::dialogs {

namespace {

using services::LABEL_TEMPLATES;

// What the labels and lists show of a row: its texts, shared with the row's own.
std::vector<services::LabelListEntry> list_entries(std::vector<services::EquipmentRow>&& rows) {
    std::vector<services::LabelListEntry> entries;
    entries.reserve(rows.size());
    for (services::EquipmentRow& row : rows)
        entries.push_back({row.equipment.id, row.equipment.barcode, row.equipment.display_name(),
                           row.category_name.value_or(QString()), row.equipment.seri_no.value_or(QString())});
    std::vector<services::EquipmentRow>().swap(rows);  // the rest of each row goes now
    return entries;
}

// How wide a sheet is shown: as wide as the scroll area, room left for its scroll bar.
int preview_width(const QScrollArea* scroll) { return std::max(400, scroll->width() - 30); }

// A sheet in the preview, as wide as the scroll area shows, made at the screen's own pixels.
void show_scaled(QLabel* label, const QScrollArea* scroll, const QImage& image) {
    label->setPixmap(sharp_pixmap(image, QSize(preview_width(scroll), QWIDGETSIZE_MAX), label->devicePixelRatioF()));
}

}  // namespace

LabelPrintDialog::LabelPrintDialog(std::vector<services::EquipmentRow> equipment_list, QWidget* parent)
    : QDialog(parent), _equipment(list_entries(std::move(equipment_list))) {
    _current_pages.reset();
    // A render and the one overtaking it; each draws its pages on a pool of its own.
    _render_pool.setMaxThreadCount(2);
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
    _update_preview();
}

void LabelPrintDialog::_on_settings_changed() {
    const QString key = _template_combo->currentData().toString();
    if (!key.isEmpty()) {
        // Lowering the maximum below the value clamps it, which signals a change and renders once more.
        _start_pos_spin->setMaximum(LABEL_TEMPLATES.at(key).labels_per_sheet);
    }
    _update_preview();
}

std::vector<services::LabelItem> LabelPrintDialog::_build_items() const {
    std::vector<services::LabelItem> items;
    items.reserve(_equipment.size());
    for (const services::LabelListEntry& row : _equipment) {
        items.push_back(services::LabelItem{
            .barcode = row.barcode,
            .title = _show_name->isChecked() ? row.name : QString(),
            .subtitle = _show_category->isChecked() ? row.category : QString(),
            .serial = _show_serial->isChecked() ? row.serial : QString(),
            .show_barcode_text = _show_barcode_text->isChecked(),
        });
    }
    return items;
}

void LabelPrintDialog::_update_preview() {
    const QString key = _template_combo->currentData().toString();
    const QString barcode_type = _barcode_type_combo->currentData().toString();
    const int start_position = _start_pos_spin->value();
    if (key.isEmpty()) return;

    const services::LabelTemplate& tpl = LABEL_TEMPLATES.at(key);
    std::vector<services::LabelItem> items = _build_items();
    const auto n = qsizetype(items.size());
    // No items make no sheet (the sheet service returns none), not the one sheet of the counting rule.
    const qsizetype sheets = services::LabelService::sheet_count(tpl, n, start_position);
    _info_label->setText(QStringLiteral("%1 etiket → %2 sayfa (%3×%4 = %5/sayfa)")
                             .arg(n)
                             .arg(sheets)
                             .arg(tpl.cols)
                             .arg(tpl.rows)
                             .arg(tpl.labels_per_sheet));

    // Every sheet is drawn again for each change, on a worker: the window stays responsive, the
    // first sheet is shown as soon as it is drawn, and a render overtaken by a newer change is
    // stopped and dropped.
    if (_render_control) _render_control->cancel();
    const int generation = ++_render_generation;
    auto control = std::make_shared<utils::JobControl>();
    _render_control = control;
    _current_pages.reset();
    _current_page_idx = 0;
    _preview_label->clear();
    _preview_label->setText(sheets > 0 ? QStringLiteral("Önizleme hazırlanıyor...") : QString());
    _render_progress->setRange(0, int(std::max<qsizetype>(1, sheets)));
    _render_progress->setValue(0);
    _render_progress->setVisible(sheets > 0);
    _set_rendering(true);
    _update_page_nav();

    const services::LabelService* service = &_label_service;
    _render_future = QtConcurrent::run(&_render_pool, [this, service, key, items = std::move(items), barcode_type,
                                                       start_position, generation, control]() mutable {
        // What the render's threads freed goes back to the system once its labels are gone too,
        // before the next job wants memory.
        const auto released = qScopeGuard([&items] {
            std::vector<services::LabelItem>().swap(items);
            platform::release_free_memory();
        });
        auto pages = std::make_shared<services::SpooledPages>();
        std::exception_ptr error;
        try {
            service->render_pages(
                key, items, barcode_type, start_position,
                [&](qsizetype index, const QByteArray& png) {
                    pages->append(png);
                    const int count = int(index) + 1;
                    // Queued to the dialog: dropped by Qt when the dialog is gone, and by the
                    // generation check when a newer render has begun.
                    QMetaObject::invokeMethod(this, [this, generation, count, first = index == 0 ? png : QByteArray()] {
                        if (generation != _render_generation) return;
                        _render_progress->setValue(count);
                        if (!first.isEmpty()) _show_first_page(first);
                    }, Qt::QueuedConnection);
                },
                control.get());
        } catch (const utils::JobCancelled&) {
            return;
        } catch (...) {
            error = std::current_exception();
        }
        if (control->cancelled()) return;
        QMetaObject::invokeMethod(this, [this, generation, pages, error] {
            if (generation != _render_generation) return;
            _finish_render(error ? nullptr : pages, error);
        }, Qt::QueuedConnection);
    });
}

void LabelPrintDialog::_set_rendering(bool rendering) {
    if (rendering == _rendering) return;
    _rendering = rendering;
    if (rendering)
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        QApplication::restoreOverrideCursor();
}

void LabelPrintDialog::_show_first_page(const QByteArray& png) {
    QImage image;
    if (!image.loadFromData(png, "PNG")) return;
    show_scaled(_preview_label, _preview_scroll, image);
}

void LabelPrintDialog::_finish_render(const std::shared_ptr<services::SpooledPages>& pages,
                                      const std::exception_ptr& error) {
    _set_rendering(false);
    _render_progress->setVisible(false);
    if (error) {
        _preview_label->setText(QStringLiteral("Önizleme hatası:\n") + error_text(error));
        _current_pages.reset();
        _current_page_idx = 0;
    } else {
        _current_pages = pages && !pages->isEmpty() ? pages : nullptr;
        _current_page_idx = 0;
        if (!_current_pages) _preview_label->clear();
        guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _show_page(0); });
    }
    _update_page_nav();
}

void LabelPrintDialog::wait_for_preview() {
    while (_rendering) {
        _render_future.waitForFinished();
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::processEvents();
    }
}

QList<QByteArray> LabelPrintDialog::current_pages() {
    wait_for_preview();
    QList<QByteArray> pages;
    for (qsizetype i = 0; i < _page_total(); ++i) pages.push_back(_current_pages->at(i));
    return pages;
}

LabelPrintDialog::~LabelPrintDialog() {
    if (_render_control) _render_control->cancel();
    _render_pool.waitForDone();
    _set_rendering(false);
}

void LabelPrintDialog::_show_page(int idx) {
    if (idx >= _page_total()) return;
    QImage image;
    if (!image.loadFromData(_current_pages->at(idx), "PNG")) throw std::runtime_error("Sayfa resmi okunamadı.");
    show_scaled(_preview_label, _preview_scroll, image);
    _current_page_idx = idx;
    _update_page_nav();
}

void LabelPrintDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Laid out now: the sheet drawn before takes the preview's real width before it is seen.
    _refit_page();
}

void LabelPrintDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (_refit_timer && isVisible()) _refit_timer->start();
}

void LabelPrintDialog::_refit_page() {
    const int shown = static_cast<int>(std::lround(_preview_label->pixmap().deviceIndependentSize().width()));
    if (!_rendering && shown != preview_width(_preview_scroll)) _show_page(_current_page_idx);
}

void LabelPrintDialog::_update_page_nav() {
    const auto total = int(_page_total());
    const int i = _current_page_idx;
    // While the sheets are drawn, the count is the one the progress bar announces, not the none
    // finished yet; paging waits for the finished list.
    const int shown_total = _rendering ? _render_progress->maximum() : total;
    _page_label->setText(QStringLiteral("Sayfa %1/%2").arg(i + 1).arg(std::max(1, shown_total)));
    _prev_page_btn->setEnabled(i > 0);
    _next_page_btn->setEnabled(i < total - 1);
    // Printing and the page picture need the sheets of the settings shown.
    _print_btn->setEnabled(!_rendering);
    _save_png_btn->setEnabled(!_rendering);
}

void LabelPrintDialog::_on_prev_page() {
    if (_current_page_idx > 0) _show_page(_current_page_idx - 1);
}

void LabelPrintDialog::_on_next_page() {
    if (_current_page_idx < _page_total() - 1) _show_page(_current_page_idx + 1);
}

namespace {

// A4 label stock is printed at 1:1 from the paper's own corner: a sheet fitted into the
// printer's printable area would miss the stickers by millimetres.
void set_up_for_stock(QPrinter& printer) {
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

}  // namespace

void LabelPrintDialog::_on_print() {
    if (_page_total() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    set_up_for_stock(printer);
    if (!prompts::print_dialog(printer, this)) return;
    set_up_for_stock(printer);  // the dialog may have offered another paper or the margins
    try {
        QPainter painter;
        // A printer that cannot start (or take a page) is a failure, never a "sent" message.
        if (!painter.begin(&printer)) throw std::runtime_error(QStringLiteral("Yazıcı başlatılamadı.").toStdString());
        // Device pixels of the paper per sheet pixel: the sheet keeps its physical size.
        const double scale_x = printer.logicalDpiX() / double(services::DPI);
        const double scale_y = printer.logicalDpiY() / double(services::DPI);
        for (qsizetype i = 0; i < _page_total(); ++i) {
            if (i > 0 && !printer.newPage()) throw std::runtime_error(QStringLiteral("Yeni sayfa açılamadı.").toStdString());
            QImage image;
            if (!image.loadFromData(_current_pages->at(i), "PNG"))
                throw std::runtime_error(QStringLiteral("Sayfa resmi okunamadı.").toStdString());
            painter.drawImage(QRectF(0, 0, image.width() * scale_x, image.height() * scale_y), image);
        }
        if (!painter.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
            throw std::runtime_error(QStringLiteral("Yazdırma tamamlanamadı.").toStdString());
        prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Etiketler yazdırma kuyruğuna gönderildi."));
    } catch (...) {
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Yazdırma hatası:\n") + error_text(std::current_exception()));
    }
}

void LabelPrintDialog::_on_save_pdf() {
    if (_equipment.empty()) return;
    const QString path = ask_save_path(this, QStringLiteral("PDF Kaydet"), QStringLiteral("etiketler.pdf"),
                                       QStringLiteral("PDF Dosyası (*.pdf);;Tüm Dosyalar (*)"));
    if (path.isEmpty()) return;
    save_and_report(
        this, path,
        [&] {
            const QString key = _template_combo->currentData().toString();
            const QString barcode_type = _barcode_type_combo->currentData().toString();
            const int start_position = _start_pos_spin->value();
            const std::vector<services::LabelItem> items = _build_items();
            // The pages go into the file as they are drawn, on a worker; a cancelled save leaves no file.
            if (!run_job(this, QStringLiteral("PDF dosyası hazırlanıyor..."), [&](utils::JobControl& control) {
                    _label_service.save_pdf(key, items, barcode_type, start_position, path, &control);
                }))
                throw utils::JobCancelled();
        },
        QStringLiteral("PDF kaydedildi:"), QStringLiteral("PDF kaydetme hatası:"));
}

void LabelPrintDialog::_on_save_png() {
    if (_page_total() == 0) return;
    const QString suggested = QStringLiteral("etiketler_sayfa%1.png").arg(_current_page_idx + 1);
    const QString path = ask_save_path(this, QStringLiteral("PNG Kaydet"), suggested,
                                       QStringLiteral("PNG Dosyası (*.png);;Tüm Dosyalar (*)"));
    if (path.isEmpty()) return;
    save_and_report(
        this, path,
        [&] {
            const QByteArray page = _current_pages->at(_current_page_idx);
            run_job(
                this, QStringLiteral("PNG dosyası hazırlanıyor..."),
                [&](utils::JobControl&) { utils::write_file_atomic(path, services::LabelService::page_image_file(page)); },
                false);
        },
        QStringLiteral("PNG kaydedildi:"), QStringLiteral("PNG kaydetme hatası:"));
}

void LabelPrintDialog::_save_list(bool spreadsheet) {
    if (_equipment.empty()) return;
    const std::vector<services::LabelListEntry>& entries = _equipment;
    try {
        services::LabelService::check_label_list(
            entries, spreadsheet ? services::LabelListFormat::Spreadsheet : services::LabelListFormat::Document);
    } catch (const services::Refusal& refusal) {
        prompts::warning(this, QStringLiteral("Uyarı"), refusal.message());
        return;
    }
    const QString kind = spreadsheet ? QStringLiteral("Excel") : QStringLiteral("Word");
    const QString path =
        spreadsheet ? ask_save_path(this, QStringLiteral("Excel Kaydet"), QStringLiteral("etiketler.xlsx"),
                                    QStringLiteral("Excel Dosyası (*.xlsx);;Tüm Dosyalar (*)"))
                    : ask_save_path(this, QStringLiteral("Word Kaydet"), QStringLiteral("etiketler.docx"),
                                    QStringLiteral("Word Dosyası (*.docx);;Tüm Dosyalar (*)"));
    if (path.isEmpty()) return;
    const QString barcode_type = _barcode_type_combo->currentData().toString();
    const auto write = [&] {
        if (!run_job(this, kind + QStringLiteral(" dosyası hazırlanıyor..."), [&](utils::JobControl& control) {
                if (spreadsheet)
                    _label_service.save_label_list_xlsx(entries, barcode_type, path, &control);
                else
                    _label_service.save_label_list_docx(entries, barcode_type, path, &control);
            }))
            throw utils::JobCancelled();
    };
    save_and_report(this, path, write, kind + QStringLiteral(" kaydedildi:"), kind + QStringLiteral(" kaydetme hatası:"));
}

void LabelPrintDialog::_on_save_excel() { _save_list(true); }

void LabelPrintDialog::_on_save_docx() { _save_list(false); }

}  // namespace varnolek::ui::dialogs
