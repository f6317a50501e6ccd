#include "varnolek/ui/widgets/barcode_scanner.h"

#include "varnolek/ui/member_tag.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace varnolek::ui::widgets {

namespace {

const QString SUCCESS_STYLE = QStringLiteral("color: #27ae60; font-weight: bold;");
const QString ERROR_STYLE = QStringLiteral("color: #e74c3c; font-weight: bold;");
const QString NEUTRAL_STYLE = QStringLiteral("color: #7f8c8d; font-weight: bold;");
constexpr int STATUS_RESET_MS = 3000;

QString normalised(const QString& text) { return text.trimmed().toUpper(); }

}  // namespace

BarcodeScannerWidget::BarcodeScannerWidget(const QString& placeholder, bool auto_clear, QWidget* parent)
    : QWidget(parent), _auto_clear(auto_clear) {
    _setup_ui(placeholder);
    _connect_signals();
}

void BarcodeScannerWidget::_setup_ui(const QString& placeholder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* scanner_frame = new QFrame;
    scanner_frame->setObjectName(QStringLiteral("scannerFrame"));
    scanner_frame->setStyleSheet(QStringLiteral(
        "#scannerFrame {\n"
        "    background-color: #ecf0f1;\n"
        "    border: 2px dashed #3498db;\n"
        "    border-radius: 8px;\n"
        "    padding: 10px;\n"
        "}"));
    auto* frame_layout = new QVBoxLayout(scanner_frame);
    frame_layout->setSpacing(8);

    auto* header_layout = new QHBoxLayout;
    auto* icon_label = new QLabel(QStringLiteral("📷"));
    icon_label->setStyleSheet(QStringLiteral("font-size: 24pt;"));
    header_layout->addWidget(icon_label);
    auto* title_label = new QLabel(QStringLiteral("Barkod Tarayıcı"));
    title_label->setStyleSheet(QStringLiteral("font-size: 12pt; font-weight: bold; color: #2c3e50;"));
    header_layout->addWidget(title_label);
    header_layout->addStretch();
    _status_label = tag_member(new QLabel(QStringLiteral("Hazır")), "_status_label");
    _status_label->setStyleSheet(SUCCESS_STYLE);
    // It shows scanned codes, which are outside input: never read as markup.
    _status_label->setTextFormat(Qt::PlainText);
    header_layout->addWidget(_status_label);
    frame_layout->addLayout(header_layout);

    auto* input_layout = new QHBoxLayout;
    _barcode_input = tag_member(new QLineEdit, "_barcode_input");
    _barcode_input->setPlaceholderText(placeholder);
    _barcode_input->setMinimumHeight(45);
    _barcode_input->setStyleSheet(QStringLiteral(
        "QLineEdit {\n"
        "    font-size: 14pt;\n"
        "    font-family: monospace;\n"
        "    padding: 10px;\n"
        "    border: 2px solid #3498db;\n"
        "    border-radius: 6px;\n"
        "    background-color: white;\n"
        "}\n"
        "QLineEdit:focus {\n"
        "    border-color: #2980b9;\n"
        "    background-color: #fff9e6;\n"
        "}"));
    input_layout->addWidget(_barcode_input);

    _scan_btn = tag_member(new QPushButton(QStringLiteral("Tara")), "_scan_btn");
    _scan_btn->setMinimumHeight(45);
    _scan_btn->setMinimumWidth(80);
    // Coloured by tone, so that a scanner disabled with its page looks disabled.
    _scan_btn->setProperty("tone", QStringLiteral("info"));
    QFont bold = _scan_btn->font();
    bold.setBold(true);
    _scan_btn->setFont(bold);
    input_layout->addWidget(_scan_btn);

    _clear_btn = tag_member(new QPushButton(QStringLiteral("Temizle")), "_clear_btn");
    _clear_btn->setMinimumHeight(45);
    _clear_btn->setMinimumWidth(80);
    _clear_btn->setProperty("tone", QStringLiteral("muted"));
    input_layout->addWidget(_clear_btn);
    frame_layout->addLayout(input_layout);

    auto* help_label = new QLabel(QStringLiteral("USB barkod okuyucu ile tarayın veya barkodu manuel girin"));
    help_label->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 9pt;"));
    frame_layout->addWidget(help_label);

    layout->addWidget(scanner_frame);
}

void BarcodeScannerWidget::_connect_signals() {
    connect(_barcode_input, &QLineEdit::returnPressed, this, &BarcodeScannerWidget::_on_scan);
    connect(_scan_btn, &QPushButton::clicked, this, &BarcodeScannerWidget::_on_scan);
    connect(_clear_btn, &QPushButton::clicked, this, &BarcodeScannerWidget::clear);
}

void BarcodeScannerWidget::_on_scan() {
    const QString barcode = normalised(_barcode_input->text());
    if (barcode.isEmpty()) {
        Q_EMIT scan_error(QStringLiteral("Barkod boş olamaz."));
        _show_status(QStringLiteral("Hata: Boş barkod"), false, true);
        return;
    }
    // Code points, not UTF-16 units: a character outside the basic plane counts once.
    if (barcode.toUcs4().size() < 3) {
        Q_EMIT scan_error(QStringLiteral("Barkod çok kısa."));
        _show_status(QStringLiteral("Hata: Kısa barkod"), false, true);
        return;
    }
    // The field is emptied before the handler runs: keys of the next code that arrive while it
    // runs land in an empty field and make a code of their own.
    if (_auto_clear) _barcode_input->clear();
    // A code taken while the handler of an earlier one still runs has a verdict of its own.
    const bool outer_refused = std::exchange(_refused, false);
    Q_EMIT barcode_scanned(barcode);
    const bool refused = std::exchange(_refused, outer_refused);
    if (refused)
        _show_status(QStringLiteral("Reddedildi: ") + barcode, false, true);
    else
        _show_status(QStringLiteral("Taranan: ") + barcode, true);
}

void BarcodeScannerWidget::mark_refused() { _refused = true; }

void BarcodeScannerWidget::_show_status(const QString& message, bool success, bool error) {
    _status_label->setStyleSheet(success ? SUCCESS_STYLE : error ? ERROR_STYLE : NEUTRAL_STYLE);
    _status_label->setText(message);
    // Each message arms its own reset; a later message does not cancel an earlier one.
    QTimer::singleShot(STATUS_RESET_MS, _status_label, [label = _status_label] {
        label->setStyleSheet(NEUTRAL_STYLE);
        label->setText(QStringLiteral("Hazır"));
    });
}

void BarcodeScannerWidget::clear() {
    _barcode_input->clear();
    _barcode_input->setFocus();
}

void BarcodeScannerWidget::set_barcode(const QString& barcode) { _barcode_input->setText(barcode); }

QString BarcodeScannerWidget::get_barcode() const { return normalised(_barcode_input->text()); }

void BarcodeScannerWidget::setFocus() { _barcode_input->setFocus(); }

void BarcodeScannerWidget::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    _barcode_input->setEnabled(enabled);
    _scan_btn->setEnabled(enabled);
    _clear_btn->setEnabled(enabled);
}

QuickScanWidget::QuickScanWidget(const QString& label, QWidget* parent) : QWidget(parent) { _setup_ui(label); }

void QuickScanWidget::_setup_ui(const QString& label) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    if (!label.isEmpty()) {
        auto* lbl = new QLabel(label);
        lbl->setStyleSheet(QStringLiteral("font-weight: bold;"));
        layout->addWidget(lbl);
    }

    _input = tag_member(new QLineEdit, "_input");
    _input->setPlaceholderText(QStringLiteral("Barkod okutun..."));
    _input->setMinimumHeight(38);
    _input->setStyleSheet(QStringLiteral(
        "QLineEdit {\n"
        "    font-family: monospace;\n"
        "    font-size: 11pt;\n"
        "    padding: 8px;\n"
        "}"));
    connect(_input, &QLineEdit::returnPressed, this, &QuickScanWidget::_on_scan);
    layout->addWidget(_input);

    _btn = tag_member(new QPushButton(QStringLiteral("→")), "_btn");
    _btn->setMinimumHeight(38);
    _btn->setMinimumWidth(40);
    connect(_btn, &QPushButton::clicked, this, &QuickScanWidget::_on_scan);
    layout->addWidget(_btn);
}

void QuickScanWidget::_on_scan() {
    const QString barcode = normalised(_input->text());
    if (barcode.isEmpty()) return;
    Q_EMIT barcode_scanned(barcode);
    _input->clear();
}

void QuickScanWidget::setFocus() { _input->setFocus(); }

void QuickScanWidget::clear() { _input->clear(); }

}  // namespace varnolek::ui::widgets
