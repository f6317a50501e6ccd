#include "varnolek/ui/dialogs/receipt_dialog.h"

#include "varnolek/db/models/transaction.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <QDir>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace varnolek::ui::dialogs {

namespace {

const char* const STYLE_SHEET =
    "body { font-family: Arial, sans-serif; font-size: 11pt; margin: 20px; }\n"
    ".header { text-align: center; margin-bottom: 20px; border-bottom: 2px solid #333; padding-bottom: 10px; }\n"
    ".header h1 { margin: 0; font-size: 16pt; }\n"
    ".header h2 { margin: 5px 0; font-size: 14pt; color: #333; }\n"
    ".info-table { width: 100%; margin-bottom: 20px; }\n"
    ".info-table td { padding: 5px; vertical-align: top; }\n"
    ".info-label { font-weight: bold; width: 150px; }\n"
    ".equipment-table { width: 100%; border-collapse: collapse; margin-bottom: 20px; }\n"
    ".equipment-table th, .equipment-table td { border: 1px solid #333; padding: 8px; text-align: left; }\n"
    ".equipment-table th { background-color: #f0f0f0; font-weight: bold; }\n"
    ".signatures { margin-top: 50px; }\n"
    ".signatures table { width: 100%; }\n"
    ".signatures td { width: 50%; text-align: center; vertical-align: top; padding: 20px; }\n"
    ".signature-line { border-top: 1px solid #333; margin-top: 60px; padding-top: 5px; }\n"
    ".footer { margin-top: 30px; text-align: center; font-size: 9pt; color: #666; border-top: 1px solid #ccc; "
    "padding-top: 10px; }\n"
    ".transaction-type { display: inline-block; padding: 5px 15px; border-radius: 4px; font-weight: bold; "
    "color: white; background-color: %1; }\n";

// A stored or typed value as the document shows it: escaped, "-" when there is nothing.
QString cell(const QString& value) { return value.isEmpty() ? QStringLiteral("-") : value.toHtmlEscaped(); }

// The layout scales the lengths of frames and tables from the screen's 96 dpi to the device, but
// takes the side margins of a paragraph or heading as device pixels: on a 1200 dpi printer the
// page's 20 pixel indent shrinks to nothing for the headings while the tables keep theirs, and the
// "Ekipman Listesi" heading stands left of its table. Scaled alike, they line up as in the preview.
void scale_side_margins(QTextDocument& document, qreal scale) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.leftMargin() == 0 && format.rightMargin() == 0) continue;
        format.setLeftMargin(format.leftMargin() * scale);
        format.setRightMargin(format.rightMargin() * scale);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Lays the receipt out on the printer's pages with 2 cm margins and paints them, as
// QTextDocument::print does, but with a painter of our own: print() says nothing when the job
// never started, and a job the printer broke off shows only in the printer's state.
void print_document(const QString& html, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Yazıcı başlatılamadı: yazıcıya veya çıktı dosyasına erişilemiyor.");
    QTextDocument document;
    document.setHtml(html);
    scale_side_margins(document, printer.logicalDpiX() / 96.0);
    document.documentLayout()->setPaintDevice(&printer);
    // The layout scales frame margins from the screen's 96 dpi to the device.
    const qreal margin = 2.0 / 2.54 * 96.0;
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setMargin(margin);
    document.rootFrame()->setFrameFormat(root);
    const QSizeF page(printer.width(), printer.height());
    document.setPageSize(page);
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage()) throw std::runtime_error("Yazıcı yeni sayfaya geçemedi.");
        painter.save();
        painter.translate(0, -page.height() * i);
        const QRectF view(0, page.height() * i, page.width(), page.height());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw std::runtime_error("Yazıcı işi tamamlayamadı.");
}

// Prints the document into a temporary PDF first and writes the finished bytes to `path` in one
// step, so that a failure leaves neither a half file nor a damaged older one.
void write_pdf(const QString& html, const QString& path) {
    QTemporaryFile temp;
    if (!temp.open()) throw std::runtime_error("Geçici dosya oluşturulamadı.");
    const QString temp_path = temp.fileName();
    temp.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp_path);
    printer.setPageOrientation(QPageLayout::Portrait);
    print_document(html, printer);

    QFile produced(temp_path);
    if (!produced.open(QIODevice::ReadOnly)) throw std::runtime_error("PDF oluşturulamadı.");
    const QByteArray bytes = produced.readAll();
    produced.close();
    // A printer that ran out of room for its working file stops early: a PDF ends with its trailer.
    if (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF")) throw std::runtime_error("PDF oluşturulamadı.");
    utils::write_file_atomic(path, bytes);
}

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

}  // namespace

ReceiptRecord receipt_record(db::Session& session, const db::models::User& user, const services::TransactionRow& row) {
    ReceiptRecord r;
    r.id = row.transaction.id;
    r.type = row.transaction.type;
    r.timestamp = row.transaction.timestamp.value_or(utils::LocalDateTime());
    const db::models::Equipment& item = row.equipment;
    r.equipment_barcode = item.barcode;
    r.equipment_name = item.display_name();
    const auto category = services::CategoryService(session).get_by_id(item.category_id);
    r.equipment_category = category ? category->name : QStringLiteral("-");
    r.equipment_seri_no = or_dash(item.seri_no);
    services::AccessoryService accessories(session, user);
    r.equipment_accessories = static_cast<std::int64_t>(accessories.get_by_equipment(item.id).size());
    if (row.personnel) {
        r.personnel_name = row.personnel->display_name();
        r.personnel_sicil = row.personnel->sicil_no;
        r.personnel_birim = or_dash(row.personnel->birim);
    }
    r.operator_name = row.operator_name.value_or(QStringLiteral("-"));
    return r;
}

ReceiptDialog::ReceiptDialog(ReceiptList receipt_data, QWidget* parent)
    : QDialog(parent), _receipt_data(std::move(receipt_data)) {
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
    _generate_receipt();
}

void ReceiptDialog::_setup_dialog() {
    setWindowTitle(QStringLiteral("Teslim Tutanağı"));
    // Less on a screen too short for it: the receipt scrolls, its buttons stay in view.
    fit_dialog(this, QSize(700, 600));
    setModal(true);
}

void ReceiptDialog::_create_widgets() {
    _preview = tag_member(new QTextEdit, "_preview");
    _preview->setReadOnly(true);
    _preview->setTabChangesFocus(true);
    _preview->setFont(QFont(QStringLiteral("Courier New"), 10));

    _print_btn = tag_member(new QPushButton(QStringLiteral("Yazdır")), "_print_btn");
    _print_btn->setMinimumHeight(40);
    _print_btn->setProperty("tone", QStringLiteral("success"));
    _save_btn = tag_member(new QPushButton(QStringLiteral("PDF Kaydet")), "_save_btn");
    _save_btn->setMinimumHeight(40);
    _save_btn->setProperty("tone", QStringLiteral("info"));
    _close_btn = tag_member(new QPushButton(QStringLiteral("Kapat")), "_close_btn");
    _close_btn->setMinimumHeight(40);
    _close_btn->setProperty("tone", QStringLiteral("muted"));
}

void ReceiptDialog::_create_layout() {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(_preview);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_print_btn);
    buttons->addWidget(_save_btn);
    buttons->addStretch();
    buttons->addWidget(_close_btn);
    layout->addLayout(buttons);
}

void ReceiptDialog::_connect_signals() {
    connect(_print_btn, &QPushButton::clicked, this, &ReceiptDialog::_on_print);
    connect(_save_btn, &QPushButton::clicked, this, &ReceiptDialog::_on_save_pdf);
    connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
}

void ReceiptDialog::_generate_receipt() {
    if (_receipt_data.empty()) {
        _preview->setPlainText(QStringLiteral("İşlem bulunamadı."));
        // Without a document there is nothing to print or save.
        _print_btn->setEnabled(false);
        _save_btn->setEnabled(false);
        return;
    }
    const bool is_checkout = _receipt_data.front().type == QLatin1String(db::models::TransactionType::CIKIS);
    _receipt_html = _build_receipt_html(is_checkout, _receipt_data);
    _preview->setHtml(*_receipt_html);
}

QString ReceiptDialog::_build_receipt_html(bool is_checkout, const ReceiptList& items) {
    const ReceiptRecord& first = items.front();
    const QString title = is_checkout ? QStringLiteral("SİLAH TESLİM TUTANAĞI") : QStringLiteral("SİLAH İADE TUTANAĞI");
    const QString badge = is_checkout ? QStringLiteral("ÇIKIŞ / ZİMMET") : QStringLiteral("GİRİŞ / İADE");
    const QString badge_color = is_checkout ? QStringLiteral("#e74c3c") : QStringLiteral("#27ae60");
    const QString person_label = is_checkout ? QStringLiteral("Teslim Alan") : QStringLiteral("Teslim Eden");
    const QString left_heading = is_checkout ? QStringLiteral("TESLİM ALAN") : QStringLiteral("TESLİM EDEN");
    const QString right_heading = is_checkout ? QStringLiteral("TESLİM EDEN") : QStringLiteral("TESLİM ALAN");

    const QString number = QStringLiteral("TUT-") + first.timestamp.strftime(QStringLiteral("%Y%m%d%H%M%S"));
    const QString when = first.timestamp.strftime(QStringLiteral("%d.%m.%Y %H:%M:%S"));
    const QString created = utils::now().strftime(QStringLiteral("%d.%m.%Y %H:%M:%S"));
    const QString person = cell(first.personnel_name);
    const QString operator_name = cell(first.operator_name);

    QString rows;
    int number_in_list = 0;
    for (const ReceiptRecord& item : items) {
        ++number_in_list;
        const QString accessories = item.equipment_accessories != 0
                                        ? QString::number(item.equipment_accessories) + QStringLiteral(" adet")
                                        : QStringLiteral("-");
        rows += QStringLiteral(
                    "                <tr>\n"
                    // A code never breaks inside itself ("SN-" over "00017"): its cells keep it on one line.
                    "                    <td style=\"text-align: center;\">%1</td>\n"
                    "                    <td nowrap>%2</td>\n"
                    "                    <td>%3</td>\n"
                    "                    <td>%4</td>\n"
                    "                    <td nowrap>%5</td>\n"
                    "                    <td style=\"text-align: center;\" nowrap>%6</td>\n"
                    "                </tr>\n")
                    .arg(QString::number(number_in_list), cell(item.equipment_barcode), cell(item.equipment_category),
                         cell(item.equipment_name), cell(item.equipment_seri_no), accessories);
    }

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<style>\n");
    html += QString::fromLatin1(STYLE_SHEET).arg(badge_color);
    html += QStringLiteral("</style>\n</head>\n<body>\n");
    html += QStringLiteral(
                // The badge stands on a line of its own under the title, clear of it: Qt's rich
                // text would set an inline element on the title's line, and draws no padding
                // around one (the blanks pad it sideways, the taller line sets it apart).
                "    <div class=\"header\">\n"
                "        <h1>%1</h1>\n"
                "        <h2>%2</h2>\n"
                "        <p style=\"line-height: 180%;\"><span class=\"transaction-type\">&nbsp;&nbsp;%3&nbsp;&nbsp;</span></p>\n"
                "    </div>\n")
                .arg(QString::fromUtf8(app_name).toHtmlEscaped(), title, badge);
    // The width attributes repeat the style sheet's 100 %: Qt's rich text honours a table's
    // width only as an attribute, and would otherwise shrink the tables to their content. For the
    // same reason a label cell keeps its text on one line through the nowrap attribute.
    html += QStringLiteral(
                "    <table class=\"info-table\" width=\"100%\">\n"
                "        <tr>\n"
                "            <td class=\"info-label\" nowrap>Tutanak No:</td><td>%1</td>\n"
                "            <td class=\"info-label\" nowrap>Tarih/Saat:</td><td>%2</td>\n"
                "        </tr>\n"
                "        <tr>\n"
                "            <td class=\"info-label\" nowrap>%3:</td><td>%4</td>\n"
                "            <td class=\"info-label\" nowrap>Sicil No:</td><td>%5</td>\n"
                "        </tr>\n"
                "        <tr>\n"
                "            <td class=\"info-label\" nowrap>Birim:</td><td>%6</td>\n"
                "            <td class=\"info-label\" nowrap>İşlemi Yapan:</td><td>%7</td>\n"
                "        </tr>\n"
                "    </table>\n")
                .arg(number, when, person_label, person, cell(first.personnel_sicil), cell(first.personnel_birim),
                     operator_name);
    html += QStringLiteral("    <h3>Ekipman Listesi (%1 adet)</h3>\n").arg(items.size());
    html += QStringLiteral(
        // Qt's rich text draws no border that a class gives a cell: the grid is given by the
        // table's own attributes, which it draws on screen, on paper and in the PDF alike.
        "    <table class=\"equipment-table\" width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"8\"\n"
        "           style=\"border-collapse: collapse; border-color: #333333; border-style: solid;\">\n"
        "        <thead>\n"
        "            <tr>\n"
        "                <th style=\"width: 40px;\" bgcolor=\"#f0f0f0\">#</th>\n"
        "                <th style=\"width: 120px;\" bgcolor=\"#f0f0f0\">Barkod</th>\n"
        "                <th style=\"width: 100px;\" bgcolor=\"#f0f0f0\">Kategori</th>\n"
        "                <th bgcolor=\"#f0f0f0\">Ekipman</th>\n"
        "                <th style=\"width: 100px;\" bgcolor=\"#f0f0f0\">Seri No</th>\n"
        "                <th style=\"width: 80px;\" bgcolor=\"#f0f0f0\">Aksesuar</th>\n"
        "            </tr>\n"
        "        </thead>\n"
        "        <tbody>\n");
    html += rows;
    html += QStringLiteral("        </tbody>\n    </table>\n");
    // The signature line is a rule: Qt's rich text draws no border of a block.
    html += QStringLiteral(
                "    <div class=\"signatures\">\n"
                "        <table width=\"100%\">\n"
                "            <tr>\n"
                "                <td>\n"
                "                    <strong>%1</strong>\n"
                "                    <br><br><br>\n"
                "                    <div class=\"signature-line\"><hr width=\"80%\">%2</div>\n"
                "                    <div>İmza</div>\n"
                "                </td>\n"
                "                <td>\n"
                "                    <strong>%3</strong>\n"
                "                    <br><br><br>\n"
                "                    <div class=\"signature-line\"><hr width=\"80%\">%4</div>\n"
                "                    <div>İmza</div>\n"
                "                </td>\n"
                "            </tr>\n"
                "        </table>\n"
                "    </div>\n")
                .arg(left_heading, person, right_heading, operator_name);
    html += QStringLiteral(
                "    <div class=\"footer\">\n"
                "        <p>Bu tutanak %1 v%2 ile oluşturulmuştur.</p>\n"
                "        <p>Oluşturma Zamanı: %3</p>\n"
                "    </div>\n")
                .arg(QString::fromUtf8(app_name).toHtmlEscaped(), QString::fromUtf8(version).toHtmlEscaped(), created);
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

void ReceiptDialog::_on_print() {
    if (!_receipt_html) return;
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Portrait);
        if (!prompts::print_dialog(printer, this)) return;
        print_document(*_receipt_html, printer);
        prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Tutanak yazdırma işlemi başlatıldı."));
    } catch (...) {
        const QString text = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("Receipt printing failed: ") + text);
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Yazdırma hatası:\n") + text);
    }
}

void ReceiptDialog::_on_save_pdf() {
    if (!_receipt_html) return;
    try {
        const QString proposed =
            QStringLiteral("tutanak_") + utils::now().strftime(QStringLiteral("%Y%m%d_%H%M%S")) + QStringLiteral(".pdf");
        const QString path = ask_save_path(this, QStringLiteral("PDF Kaydet"), proposed,
                                           QStringLiteral("PDF Dosyası (*.pdf);;Tüm Dosyalar (*)"));
        if (path.isEmpty()) return;
        try {
            write_pdf(*_receipt_html, path);
        } catch (...) {
            const QString text = error_text(std::current_exception());
            LOG_ERROR(QStringLiteral("Receipt PDF failed: ") + text);
            prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("PDF kaydetme hatası:\n") + text);
            return;
        }
        prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Tutanak PDF olarak kaydedildi:\n") + QDir::toNativeSeparators(path));
    } catch (...) {
        report_exception(this, QStringLiteral("PDF kaydetme hatası:"), std::current_exception());
    }
}

}  // namespace varnolek::ui::dialogs
