/*
 * Shows the barcode label of one equipment item at a chosen type and size, and saves or prints it.
 * A change of type, width or height, or the refresh button, runs _generate_preview, which asks the
 * barcode service for a PNG and keeps it in _current_image. Saving and printing generate no label
 * of their own: they take those stored bytes, and stop with a warning when the last attempt left
 * none. The widgets must exist before they are laid out, connected or read, which fixes the order
 * of the setup calls.
 */
#include "varnolek/ui/dialogs/barcode_dialog.h"

#include "varnolek/platform/paths.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/file_output.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <stdexcept>

namespace varnolek::ui::dialogs {

namespace {

// An empty byte array counts as no image, just like a missing one, so callers need a single test.
bool has_image(const std::optional<QByteArray>& image) { return image && !image->isEmpty(); }

}  // namespace

QString barcode_file_name(const QString& barcode) {
    // The dots are replaced before the extension is added, so the dot of ".png" is never touched:
    // "A..B" becomes "A_B" and then "A_B.png".
    QString name = barcode;
    while (name.contains(QStringLiteral(".."))) name.replace(QStringLiteral(".."), QStringLiteral("_"));
    return platform::safe_file_name(name) + QStringLiteral(".png");
}

// The start values are set in _create_widgets before any signal is connected, so they trigger no
// preview of their own. The explicit _generate_preview at the end draws the first label once, from
// the finished controls.
BarcodeDialog::BarcodeDialog(services::EquipmentRow equipment, QWidget* parent)
    : QDialog(parent), _equipment(std::move(equipment)) {
    _current_image.reset();
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
    _generate_preview();
}

void BarcodeDialog::_setup_dialog() {
    setWindowTitle(QStringLiteral("Barkod - ") + _equipment.equipment.barcode);
    fit_dialog(this, QSize(500, 450));
    setModal(true);
}

void BarcodeDialog::_create_widgets() {
    _type_combo = tag_member(new QComboBox, "_type_combo");
    // The item data, not the visible text, is what _generate_preview passes to the service, so the
    // wording can change without affecting the barcode type.
    _type_combo->addItem(QStringLiteral("Code128 (Çizgili)"), services::BARCODE_TYPE_CODE128);
    _type_combo->addItem(QStringLiteral("QR Kod"), services::BARCODE_TYPE_QRCODE);
    _type_combo->setCurrentIndex(0);

    _width_spin = tag_member(new QSpinBox, "_width_spin");
    _width_spin->setRange(200, 600);
    _width_spin->setValue(400);
    _width_spin->setSuffix(QStringLiteral(" px"));
    _height_spin = tag_member(new QSpinBox, "_height_spin");
    _height_spin->setRange(100, 400);
    _height_spin->setValue(200);
    _height_spin->setSuffix(QStringLiteral(" px"));

    _preview_label = tag_member(new QLabel, "_preview_label");
    _preview_label->setAlignment(Qt::AlignCenter);
    // The space equals the default label size of 400 x 200, so the area does not shrink when a
    // short error text takes the picture's place.
    _preview_label->setMinimumSize(400, 200);
    _preview_label->setStyleSheet(
        QStringLiteral("border: 1px solid #dcdde1; background-color: white; border-radius: 4px;"));
    // The error text carries the service's message: never read it as markup.
    _preview_label->setTextFormat(Qt::PlainText);

    _info_label = tag_member(new QLabel, "_info_label");
    _update_info_label();

    _refresh_btn = tag_member(new QPushButton(QStringLiteral("Yenile")), "_refresh_btn");
    _save_btn = tag_member(new QPushButton(QStringLiteral("Kaydet")), "_save_btn");
    _save_btn->setProperty("tone", QStringLiteral("info"));
    _print_btn = tag_member(new QPushButton(QStringLiteral("Yazdır")), "_print_btn");
    _print_btn->setObjectName(QStringLiteral("primaryButton"));
    _close_btn = tag_member(new QPushButton(QStringLiteral("Kapat")), "_close_btn");
    _close_btn->setProperty("tone", QStringLiteral("muted"));
    for (QPushButton* button : {_refresh_btn, _save_btn, _print_btn, _close_btn}) button->setMinimumHeight(38);
}

// Builds one line from the parts that have a value. Barcode "VRN1" with name "Laptop", category
// "IT" and no serial number reads "Barkod: VRN1 | Ekipman: Laptop | Kategori: IT". A display name
// equal to the barcode is left out, as it would show the same text twice.
void BarcodeDialog::_update_info_label() {
    const db::models::Equipment& item = _equipment.equipment;
    // Stored values are escaped: a name like "<b>" is shown as it stands, never as markup.
    QStringList parts{QStringLiteral("<b>Barkod:</b> ") + item.barcode.toHtmlEscaped()};
    const QString name = item.display_name();
    if (name != item.barcode) parts << QStringLiteral("<b>Ekipman:</b> ") + name.toHtmlEscaped();
    if (_equipment.category_name) parts << QStringLiteral("<b>Kategori:</b> ") + _equipment.category_name->toHtmlEscaped();
    if (item.seri_no && !item.seri_no->isEmpty()) parts << QStringLiteral("<b>Seri No:</b> ") + item.seri_no->toHtmlEscaped();
    _info_label->setTextFormat(Qt::RichText);
    // A long name and a serial number take a second line rather than run past the window's edge.
    _info_label->setWordWrap(true);
    _info_label->setText(parts.join(QStringLiteral(" | ")));
    _info_label->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 9pt;"));
}

void BarcodeDialog::_create_layout() {
    // The widgets were constructed without a parent; placing them in layouts that belong to this
    // dialog makes them its children, which it then deletes.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* settings = new QGroupBox(QStringLiteral("Ayarlar"));
    auto* settings_layout = new QHBoxLayout(settings);
    settings_layout->addWidget(new QLabel(QStringLiteral("Tip:")));
    settings_layout->addWidget(_type_combo);
    settings_layout->addSpacing(20);
    settings_layout->addWidget(new QLabel(QStringLiteral("Genişlik:")));
    settings_layout->addWidget(_width_spin);
    settings_layout->addWidget(new QLabel(QStringLiteral("Yükseklik:")));
    settings_layout->addWidget(_height_spin);
    settings_layout->addStretch();
    settings_layout->addWidget(_refresh_btn);
    layout->addWidget(settings);

    auto* preview = new QGroupBox(QStringLiteral("Önizleme"));
    auto* preview_layout = new QVBoxLayout(preview);
    preview_layout->addWidget(_preview_label);
    preview_layout->addWidget(_info_label);
    layout->addWidget(preview);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_save_btn);
    buttons->addWidget(_print_btn);
    buttons->addStretch();
    buttons->addWidget(_close_btn);
    layout->addLayout(buttons);
}

void BarcodeDialog::_connect_signals() {
    // Every slot is a catch boundary; the handlers report their own expected failures.
    connect(_type_combo, &QComboBox::currentIndexChanged, this, guarded_slot(this, &BarcodeDialog::_generate_preview));
    connect(_width_spin, &QSpinBox::valueChanged, this, guarded_slot(this, &BarcodeDialog::_generate_preview));
    connect(_height_spin, &QSpinBox::valueChanged, this, guarded_slot(this, &BarcodeDialog::_generate_preview));
    connect(_refresh_btn, &QPushButton::clicked, this, guarded_slot(this, &BarcodeDialog::_generate_preview));
    connect(_save_btn, &QPushButton::clicked, this, guarded_slot(this, &BarcodeDialog::_on_save));
    connect(_print_btn, &QPushButton::clicked, this, guarded_slot(this, &BarcodeDialog::_on_print));
    connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs for the first label and again on each change of a control. Whatever fails inside ends in
// the catch block, so afterwards _current_image either matches the label shown or holds nothing.
void BarcodeDialog::_generate_preview() {
    try {
        const db::models::Equipment& item = _equipment.equipment;
        const QString barcode_type = _type_combo->currentData().toString();
        const int width = _width_spin->value();
        const int height = _height_spin->value();
        QString title = item.display_name();
        // The title should add something to the barcode: when the item has no name of its own to
        // show, the category name stands in, and "Ekipman" when there is no category either.
        if (title == item.barcode) title = _equipment.category_name.value_or(QStringLiteral("Ekipman"));
        std::optional<QString> subtitle;
        if (item.seri_no && !item.seri_no->isEmpty()) subtitle = QStringLiteral("S/N: ") + *item.seri_no;
        const services::LabelOptions options{
            .subtitle = subtitle, .barcode_type = barcode_type, .width = width, .height = height};
        // Stored before the preview is decoded. If a later step throws, the catch block clears it
        // again, so no image can be saved that was not also shown.
        _current_image = _barcode_service.generate_label(item.barcode, title, options);
        // The preview is the same label drawn at the screen's own pixels, sharp at 125 % and 150 %;
        // what is saved and printed has the size chosen.
        const qreal ratio = _preview_label->devicePixelRatioF();
        services::LabelOptions on_screen = options;
        on_screen.scale = ratio;
        QPixmap pixmap;
        // At a ratio of exactly 1.0 the stored PNG already fits the screen and is reused;
        // otherwise a second label is drawn for display only and _current_image stays at the
        // chosen size.
        const QByteArray shown = ratio == 1.0 ? *_current_image : _barcode_service.generate_label(item.barcode, title, on_screen);
        if (!pixmap.loadFromData(shown, "PNG")) throw std::runtime_error("Etiket resmi okunamadı.");
        // Tells Qt that the pixels are device pixels: at a ratio of 1.5, a picture 600 pixels wide
        // takes 400 logical pixels in the label. Without it the preview would appear enlarged.
        pixmap.setDevicePixelRatio(ratio);
        _preview_label->setPixmap(pixmap);
    } catch (...) {
        // Setting a text also removes the previous pixmap from the label, so an outdated barcode
        // does not stay visible beside a failed attempt.
        _preview_label->setText(QStringLiteral("Hata: ") + error_text(std::current_exception()));
        _current_image.reset();
    }
}

void BarcodeDialog::_on_save() {
    if (!has_image(_current_image)) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önce barkod oluşturun."));
        return;
    }
    const QString path = ask_save_path(this, QStringLiteral("Barkod Kaydet"), barcode_file_name(_equipment.equipment.barcode),
                                       QStringLiteral("PNG Dosyası (*.png);;Tüm Dosyalar (*)"));
    // An empty path means that no file was chosen; the dialog goes on without a message.
    if (path.isEmpty()) return;
    save_and_report(
        this, path, [&] { utils::write_file_atomic(path, *_current_image); }, QStringLiteral("Barkod kaydedildi:"),
        QStringLiteral("Dosya kaydedilemedi:"));
}

// Prints the stored PNG, enlarged or reduced to fit one page and centred on it. Leaving the print
// dialog without agreeing ends quietly; each later failure is thrown and reported by the one catch
// block.
void BarcodeDialog::_on_print() {
    if (!has_image(_current_image)) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önce barkod oluşturun."));
        return;
    }
    try {
        QPrinter printer(QPrinter::HighResolution);
        if (!prompts::print_dialog(printer, this)) return;
        QPixmap pixmap;
        if (!pixmap.loadFromData(*_current_image, "PNG"))
            throw std::runtime_error(QStringLiteral("Barkod resmi okunamadı.").toStdString());
        // Declared after the printer, so it is destroyed first when an exception leaves this
        // block; a painter must not outlive the device it paints on.
        QPainter painter;
        // A printer that cannot start is a failure, never a "started" message.
        if (!painter.begin(&printer)) throw std::runtime_error(QStringLiteral("Yazıcı başlatılamadı.").toStdString());
        const QRectF page = printer.pageRect(QPrinter::DevicePixel);
        // The tighter side sets the size. On a printable area of 4800 x 6800 device pixels, a 400
        // x 200 label becomes 4800 x 2400, which gives x = 0 and y = (6800 - 2400) / 2 = 2200
        // below.
        const QPixmap scaled = pixmap.scaled(int(page.width()), int(page.height()), Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
        const int x = int((page.width() - scaled.width()) / 2);
        const int y = int((page.height() - scaled.height()) / 2);
        painter.drawPixmap(x, y, scaled);
        // Ended explicitly rather than by the destructor, because only the return value tells
        // whether the job was finished; the success message has to wait for it.
        if (!painter.end()) throw std::runtime_error(QStringLiteral("Yazdırma tamamlanamadı.").toStdString());
        prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Yazdırma işlemi başlatıldı."));
    } catch (...) {
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Yazdırma hatası:\n") + error_text(std::current_exception()));
    }
}

}  // namespace varnolek::ui::dialogs
