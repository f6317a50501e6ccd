#include "varnolek/ui/widgets/barcode_scanner.h"

#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/widgets/eliding_label.h"
#include "varnolek/ui/widgets/scanner_keys.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace varnolek::ui::widgets {

namespace {

const QString SUCCESS_STYLE = QStringLiteral("color: #27ae60; font-weight: bold;");
const QString ERROR_STYLE = QStringLiteral("color: #e74c3c; font-weight: bold;");
const QString NEUTRAL_STYLE = QStringLiteral("color: #7f8c8d; font-weight: bold;");
constexpr int STATUS_RESET_MS = 3000;
// What a line edit keeps free beside its text, besides its margins (its frame, the cursor).
constexpr int PLACEHOLDER_SLACK = 4;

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
    // The frame's own padding spaces its content; the style's margins on top of it would take
    // height that a small screen does not have.
    frame_layout->setContentsMargins(4, 2, 4, 2);

    auto* header_layout = _header_layout = new QHBoxLayout;
    // Close together: on a narrow panel "Tara" and "Temizle" join the heading, which must stay whole.
    header_layout->setSpacing(4);
    auto* icon_label = new QLabel(QStringLiteral("📷"));
    icon_label->setStyleSheet(QStringLiteral("font-size: 24pt;"));
    header_layout->addWidget(icon_label);
    auto* title_label = new ElidingLabel(QStringLiteral("Barkod Tarayıcı"));
    title_label->setStyleSheet(QStringLiteral("font-size: 12pt; font-weight: bold; color: #2c3e50;"));
    header_layout->addWidget(title_label);
    header_layout->addStretch();
    // It shows scanned codes, which are outside input: plain text, and shortened rather than
    // widening the panel when a long code is refused.
    _status_label = tag_member(new ElidingLabel(QStringLiteral("Hazır")), "_status_label");
    _status_label->setStyleSheet(SUCCESS_STYLE);
    _status_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header_layout->addWidget(_status_label, 1);
    frame_layout->addLayout(header_layout);

    auto* input_layout = _input_layout = new QHBoxLayout;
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

    // Shortened on a narrow panel rather than widening the page (a second line would make the
    // page's height depend on its width, and the page would then scroll on a small screen).
    _help_label = new ElidingLabel(QStringLiteral("USB barkod okuyucu ile tarayın veya barkodu manuel girin"));
    _help_label->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 9pt;"));
    // Beside the status on a narrow panel, it takes the room the status leaves.
    _help_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _help_layout = new QHBoxLayout;
    _help_layout->addWidget(_help_label, 1);
    frame_layout->addLayout(_help_layout);

    layout->addWidget(scanner_frame);

    // A click on "Tara" or "Temizle" leaves the focus in the field, where the next code goes.
    _scan_btn->setFocusPolicy(Qt::TabFocus);
    _clear_btn->setFocusPolicy(Qt::TabFocus);
}

void BarcodeScannerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buttons stand beside the field while it keeps room for its whole placeholder; on a
    // narrower panel they go up into the header and the status down beside the help line,
    // which costs the least height (a small screen is short too).
    const int buttons = _scan_btn->minimumWidth() + _clear_btn->minimumWidth() + 2 * _input_layout->spacing();
    const QMargins margins = _barcode_input->textMargins() + _barcode_input->contentsMargins();
    const int placeholder = _barcode_input->fontMetrics().horizontalAdvance(_barcode_input->placeholderText()) +
                            margins.left() + margins.right() + 2 * PLACEHOLDER_SLACK;
    // The frame fills the widget; its border, padding and layout margins stay the same.
    const QWidget* frame = _barcode_input->parentWidget();
    const QMargins frame_margins = frame->layout()->contentsMargins();
    const int inner = event->size().width() - (frame->width() - frame->contentsRect().width()) -
                      frame_margins.left() - frame_margins.right();
    _place_buttons(inner - buttons >= placeholder);
}

void BarcodeScannerWidget::_place_buttons(bool beside_field) {
    if (beside_field == _buttons_beside_field) return;
    _buttons_beside_field = beside_field;
    for (QWidget* w : {static_cast<QWidget*>(_scan_btn), static_cast<QWidget*>(_clear_btn), static_cast<QWidget*>(_status_label)}) {
        _header_layout->removeWidget(w);
        _input_layout->removeWidget(w);
        _help_layout->removeWidget(w);
    }
    QBoxLayout* buttons = beside_field ? _input_layout : _header_layout;
    buttons->addWidget(_scan_btn);
    buttons->addWidget(_clear_btn);
    QBoxLayout* status = beside_field ? _header_layout : _help_layout;
    status->addWidget(_status_label, beside_field ? 1 : 0);
}

void BarcodeScannerWidget::catch_keys_of(QWidget* scope) {
    auto* keys = new ScannerKeys(scope, _barcode_input);
    keys->take_codes_behind_boxes();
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
