// The settings page's barcode tab: how new barcodes are made and the label defaults.
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/barcode_service.h"
#include "varnolek/services/label_service.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/settings_parts.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/validators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace varnolek::ui::pages {

namespace {

// DEFAULT_PREFIX stands in wherever a prefix is lacking: in the load when no row is stored or
// reading fails, and in the preview and the save when the field is blank.
const QString BARCODE_PREFIX_KEY = QStringLiteral("barcode_prefix");
const QString BARCODE_LENGTH_KEY = QStringLiteral("barcode_length");
const QString BARCODE_INCLUDE_DATE_KEY = QStringLiteral("barcode_include_date");
const QString DEFAULT_PREFIX = QStringLiteral("VRN");

// A whole decimal number with an optional sign and blanks around it, as the stored length is read.
std::int64_t parse_whole_number(const std::optional<QString>& value) {
    // Throws for a row without a value just as for text that is no number, so the caller has one
    // failure path for both.
    if (!value) throw std::invalid_argument("no stored value");
    bool ok = false;
    // Base 10 is fixed, so " 12 " gives 12 while "0x10", "12.5" and an empty text leave ok false.
    const qlonglong number = value->trimmed().toLongLong(&ok, 10);
    if (!ok) throw std::invalid_argument("not a whole number: " + value->toStdString());
    return number;
}

}  // namespace

// Order matters here. The two groups create the controls that the load then fills, and the change
// signals are connected only after the load, so filling the fields does not redraw the preview
// once per control. The single call at the end draws it from the loaded values.
QWidget* SettingsPage::_create_barcode_settings_tab() {
    QVBoxLayout* layout = nullptr;
    QWidget* tab = settings_parts::tab_frame(layout);
    layout->addWidget(_create_barcode_group());
    layout->addWidget(_create_label_defaults_group());
    layout->addStretch();

    _load_barcode_settings();
    connect(_barcode_prefix, &QLineEdit::textChanged, this, [this] { _update_barcode_preview(); });
    connect(_barcode_length, &QSpinBox::valueChanged, this, [this] { _update_barcode_preview(); });
    connect(_barcode_include_date, &QCheckBox::stateChanged, this, [this] { _update_barcode_preview(); });
    _update_barcode_preview();
    return tab;
}

// Creates the controls with the values that hold until something stored replaces them: length 12
// and the date ticked. The load leaves both alone when their rows do not exist.
QGroupBox* SettingsPage::_create_barcode_group() {
    auto* group = new QGroupBox(QStringLiteral("Barkod Üretim Ayarları"));
    auto* form = new QFormLayout(group);
    _barcode_prefix = tag_member(new QLineEdit(), "_barcode_prefix");
    // The limit also applies to text set by code, so a longer stored prefix appears cut to its
    // first 10 characters.
    _barcode_prefix->setMaxLength(10);
    _barcode_prefix->setPlaceholderText(QStringLiteral("Örn: VRN"));
    _barcode_length = tag_member(new QSpinBox(), "_barcode_length");
    // The spin box pulls any value set from code into this range: a stored 50 shows as 20 and a
    // stored 3 as 6.
    _barcode_length->setRange(6, 20);
    _barcode_length->setValue(12);
    _barcode_include_date = tag_member(new QCheckBox(QStringLiteral("Tarih bilgisi ekle (YYMMDD)")), "_barcode_include_date");
    _barcode_include_date->setChecked(true);
    // The sample contains what the user types as prefix, so the label is a plain one and HTML
    // signs in it are not interpreted.
    _barcode_preview = tag_member(settings_parts::plain_label(QString()), "_barcode_preview");
    _barcode_preview->setStyleSheet(QStringLiteral(
        "font-family: Consolas; font-size: 14pt; font-weight: bold; padding: 10px; background-color: #f8f9fa; "
        "border: 1px solid #dcdde1; border-radius: 4px;"));
    auto* save_btn = tag_member(new QPushButton(QStringLiteral("Kaydet")), "_barcode_save_btn");
    save_btn->setMaximumWidth(150);
    save_btn->setMinimumHeight(38);
    connect(save_btn, &QPushButton::clicked, this, [this] { _save_barcode_settings(); });
    form->addRow(QStringLiteral("Önek (Prefix):"), _barcode_prefix);
    form->addRow(QStringLiteral("Toplam Uzunluk:"), _barcode_length);
    form->addRow(QString(), _barcode_include_date);
    form->addRow(QStringLiteral("Önizleme:"), _barcode_preview);
    form->addRow(QString(), save_btn);
    return group;
}

QGroupBox* SettingsPage::_create_label_defaults_group() {
    auto* group = new QGroupBox(QStringLiteral("Etiket Varsayılan Ayarları"));
    auto* form = new QFormLayout(group);
    _default_label_template = tag_member(new QComboBox(), "_default_label_template");
    // The list shows name and description, while the template's key travels as the item's data, so
    // code can identify the choice without parsing the shown text.
    for (const auto& [key, tmpl] : services::LABEL_TEMPLATES)
        _default_label_template->addItem(tmpl.name + QStringLiteral(" — ") + tmpl.description, key);
    _default_barcode_type = tag_member(new QComboBox(), "_default_barcode_type");
    _default_barcode_type->addItem(QStringLiteral("Code128 (Çizgili)"), services::BARCODE_TYPE_CODE128);
    _default_barcode_type->addItem(QStringLiteral("QR Kod (Kare)"), services::BARCODE_TYPE_QRCODE);
    form->addRow(QStringLiteral("Varsayılan Etiket Şablonu:"), _default_label_template);
    form->addRow(QStringLiteral("Varsayılan Barkod Tipi:"), _default_barcode_type);
    return group;
}

// Fills the three controls from the stored settings, each falling back on its own. A missing
// prefix row gives VRN, but a row without a value gives an empty field, which the preview and the
// save then treat as VRN. A missing length or date row leaves that control as it was built.
void SettingsPage::_load_barcode_settings() {
    try {
        _db_session->get_session([&](db::Session& s) {
            const auto prefix = s.get_setting(BARCODE_PREFIX_KEY);
            const auto length = s.get_setting(BARCODE_LENGTH_KEY);
            const auto include_date = s.get_setting(BARCODE_INCLUDE_DATE_KEY);
            _barcode_prefix->setText(prefix ? prefix->value.value_or(QString()) : DEFAULT_PREFIX);
            if (length) {
                // An unreadable length throws out of the callback, after the prefix was set and
                // before the date is looked at.
                const std::int64_t number = parse_whole_number(length->value);
                // The 64-bit number is limited to the int range before the cast, which could
                // otherwise turn a huge value into a plausible one: 4294967308 would wrap to 12.
                // Limited, it becomes 2147483647, and the spin box then shows 20.
                _barcode_length->setValue(static_cast<int>(std::clamp<std::int64_t>(
                    number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
            }
            // Only the exact text "true" ticks the box; "True", "1" or a row without a value
            // clears it.
            if (include_date)
                _barcode_include_date->setChecked(include_date->value == std::optional<QString>(QStringLiteral("true")));
        });
    } catch (...) {
        // Whatever failed, the page still opens. The prefix returns to VRN even if a stored one
        // had already been set, and controls not yet reached keep the values they were built with.
        _barcode_prefix->setText(DEFAULT_PREFIX);
    }
}

// Runs on each change of the three controls and asks the same generator that the save checks
// against, so the sample shown follows the rules of the one tested. Nothing is stored here.
void SettingsPage::_update_barcode_preview() {
    QString prefix = _barcode_prefix->text().trimmed();
    if (prefix.isEmpty()) prefix = DEFAULT_PREFIX;
    _barcode_preview->setText(services::BarcodeService::generate_unique_barcode(prefix, _barcode_length->value(),
                                                                                _barcode_include_date->isChecked()));
}

// Checks first and writes afterwards, so a refused prefix leaves the stored settings as they were.
// A blank field is saved as VRN, though the field itself stays blank.
void SettingsPage::_save_barcode_settings() {
    QString prefix = _barcode_prefix->text().trimmed();
    if (prefix.isEmpty()) prefix = DEFAULT_PREFIX;
    // A prefix that gives barcodes the barcode rule refuses (blanks, Turkish letters, signs) would be
    // stored and only fail later, when a label is printed: it is refused here with that rule's words.
    // Both the prefix as a whole (a short length cuts it in the sample) and the sample are checked.
    auto refused = utils::validate_barcode(prefix.toUpper().leftJustified(6, QLatin1Char('0')));
    // The first check pads a short prefix with zeros to six characters, so "AB" is tested as
    // AB0000 and is not refused for its length alone. This second check runs only if the first
    // found nothing, which keeps the first message for the user.
    if (!refused)
        refused = utils::validate_barcode(services::BarcodeService::generate_unique_barcode(
            prefix, _barcode_length->value(), _barcode_include_date->isChecked()));
    // `refused` holds the reason when a check failed and is empty when both passed.
    if (refused) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önek kullanılamaz: ") + *refused);
        _barcode_prefix->setFocus();
        return;
    }
    try {
        // Length and date are turned into the texts the load reads back: decimal digits, and
        // exactly "true" or "false".
        const QString length = QString::number(_barcode_length->value());
        const QString include_date = _barcode_include_date->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        _db_session->get_session([&](db::Session& s) {
            s.set_setting(BARCODE_PREFIX_KEY, prefix);
            s.set_setting(BARCODE_LENGTH_KEY, length);
            s.set_setting(BARCODE_INCLUDE_DATE_KEY, include_date);
        });
    } catch (...) {
        // The error text is taken inside the handler because the current exception exists only
        // there. The return keeps the success message from following a failed save.
        prompts::critical(this, QStringLiteral("Hata"),
                          QStringLiteral("Ayarlar kaydedilemedi:\n") + error_text(std::current_exception()));
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Barkod ayarları kaydedildi."));
}

}  // namespace varnolek::ui::pages
