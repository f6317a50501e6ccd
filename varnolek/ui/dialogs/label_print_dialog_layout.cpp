// The label dialog's construction: its controls, their layout and their signals.
#include "varnolek/ui/dialogs/label_print_dialog.h"

#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/scroll_body.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace varnolek::ui::dialogs {

namespace {

using services::BARCODE_TYPE_QRCODE;
using services::LABEL_TEMPLATES;


// An action of the dialog, coloured by the style sheet's `tone` (none: a plain button) in bold.
QPushButton* action_button(const QString& text, const char* tone, int point_size = 9) {
    // The button is made without a parent; it gets one when _create_layout puts it into the
    // actions group. Until then only the member pointer refers to it.
    auto* button = new QPushButton(text);
    // Set ahead of the early return, so that a plain button stands as tall as the coloured ones.
    button->setFixedHeight(34);
    // Without a tone the button keeps its default font, and point_size has no effect.
    if (!tone) return button;
    // A style sheet matches such a property when the widget is polished. Set here, before the
    // button is shown, it needs no repolish; a tone changed later would.
    button->setProperty("tone", QLatin1String(tone));
    // font() gives the widget's current font and only a copy is altered, so the family stays and
    // just weight and size change.
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(point_size);
    button->setFont(font);
    return button;
}

}  // namespace

void LabelPrintDialog::_setup_dialog() {
    setWindowTitle(QStringLiteral("Toplu Etiket Basımı"));
    // Opens at 1050 × 750 where the screen has room, else as large as it has, frame and taskbar
    // included; the smallest size comes down on a screen shorter than 950 × 680.
    fit_dialog(this, QSize(950, 680), QSize(1050, 750));
    setModal(true);
}

// Nothing is connected yet while the starting values are set, so none of them reaches
// _on_settings_changed. _create_layout and _connect_signals use the pointers assigned here and
// have to run afterwards.
void LabelPrintDialog::_create_widgets() {
    _template_combo = tag_member(new QComboBox, "_template_combo");
    // Each entry carries the template's key as item data, so the choice can be read by key
    // whatever the text says. The entries stand in the order in which LABEL_TEMPLATES is iterated.
    for (const auto& [key, tpl] : LABEL_TEMPLATES) _template_combo->addItem(tpl.name + QStringLiteral(" — ") + tpl.description, key);
    // A position, not a key: the eighth entry is preselected. A template added before it shifts
    // the default, and with fewer than eight entries the box would show no selection at all.
    _template_combo->setCurrentIndex(7);

    _barcode_type_combo = tag_member(new QComboBox, "_barcode_type_combo");
    _barcode_type_combo->addItem(QStringLiteral("Code128 (Çizgili)"), services::BARCODE_TYPE_CODE128);
    _barcode_type_combo->addItem(QStringLiteral("QR Kod (Kare)"), BARCODE_TYPE_QRCODE);
    _barcode_type_combo->setCurrentIndex(0);

    _start_pos_spin = tag_member(new QSpinBox, "_start_pos_spin");
    // Counted from 1, so 1 is the first label of the sheet. The range also lifts the spin box's
    // initial 0 to 1.
    _start_pos_spin->setRange(1, 65);
    _start_pos_spin->setValue(1);
    _start_pos_spin->setToolTip(QStringLiteral("Sayfadaki kaçıncı etiketten başlanacağı"));

    _show_name = tag_member(new QCheckBox(QStringLiteral("Marka / Model")), "_show_name");
    _show_category = tag_member(new QCheckBox(QStringLiteral("Kategori")), "_show_category");
    _show_serial = tag_member(new QCheckBox(QStringLiteral("Seri No")), "_show_serial");
    _show_barcode_text = tag_member(new QCheckBox(QStringLiteral("Barkod Numarası")), "_show_barcode_text");
    // Checked before the boxes are connected; done after _connect_signals, this loop would call
    // the settings handler four times.
    for (QCheckBox* box : {_show_name, _show_category, _show_serial, _show_barcode_text}) box->setChecked(true);

    _info_label = tag_member(new QLabel, "_info_label");
    _info_label->setStyleSheet(QStringLiteral("color: #4c69a5; font-weight: bold; padding: 4px;"));

    _preview_scroll = tag_member(new QScrollArea, "_preview_scroll");
    // The label is stretched to the visible area, which lets its centred alignment work on a small
    // sheet. A sheet larger than the area keeps its size and is scrolled.
    _preview_scroll->setWidgetResizable(true);
    _preview_scroll->setMinimumWidth(500);
    _preview_label = tag_member(new QLabel, "_preview_label");
    _preview_label->setAlignment(Qt::AlignCenter);
    // Error texts carry the service's message: never read them as markup.
    _preview_label->setTextFormat(Qt::PlainText);
    // The scroll area takes ownership of the label, which is why _create_layout places only the
    // scroll area.
    _preview_scroll->setWidget(_preview_label);

    _render_progress = tag_member(new QProgressBar, "_render_progress");
    // %v and %m are filled by the progress bar with its value and maximum: at 3 of 12 it reads
    // "Sayfalar hazırlanıyor: 3/12".
    _render_progress->setFormat(QStringLiteral("Sayfalar hazırlanıyor: %v/%m"));
    // A hidden widget takes no room in a layout, so the preview has the full height while the bar
    // is not shown.
    _render_progress->setVisible(false);

    _page_label = tag_member(new QLabel(QStringLiteral("Sayfa 1/1")), "_page_label");
    _page_label->setAlignment(Qt::AlignCenter);
    _page_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    _prev_page_btn = tag_member(new QPushButton(QStringLiteral("◀ Önceki")), "_prev_page_btn");
    _prev_page_btn->setEnabled(false);
    _next_page_btn = tag_member(new QPushButton(QStringLiteral("Sonraki ▶")), "_next_page_btn");
    _next_page_btn->setEnabled(false);
    _current_page_idx = 0;

    _print_btn = tag_member(action_button(QStringLiteral("  Yazdır"), "success", 10), "_print_btn");
    _save_pdf_btn = tag_member(action_button(QStringLiteral("  PDF Kaydet"), "info"), "_save_pdf_btn");
    _save_png_btn = tag_member(action_button(QStringLiteral("  PNG Kaydet"), "accent"), "_save_png_btn");
    _save_excel_btn = tag_member(action_button(QStringLiteral("  Excel Kaydet"), "spreadsheet"), "_save_excel_btn");
    _save_docx_btn = tag_member(action_button(QStringLiteral("  Word Kaydet"), "document"), "_save_docx_btn");
    _close_btn = tag_member(action_button(QStringLiteral("Kapat"), nullptr), "_close_btn");

    // The count is read once, so _equipment has to be filled before this runs.
    _count_label = tag_member(new QLabel(QString::number(_equipment.size()) + QStringLiteral(" ekipman seçili")), "_count_label");
    _count_label->setStyleSheet(QStringLiteral(
        "background-color: #d4edda; color: #155724; padding: 8px; border-radius: 4px; font-weight: bold;"));
}

// Two columns: settings above actions on the left, the preview on the right. Widgets made without
// a parent become the dialog's descendants as their layouts are joined to main_layout, and are
// deleted with it.
void LabelPrintDialog::_create_layout() {
    auto* main_layout = new QHBoxLayout(this);
    main_layout->setSpacing(16);
    main_layout->setContentsMargins(16, 16, 16, 16);

    // The settings scroll on a short screen; the actions and "Kapat" below them stay in view.
    auto* settings = new QWidget;
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    settings_layout->setSpacing(12);
    settings_layout->addWidget(_count_label);

    auto* template_group = new QGroupBox(QStringLiteral("Etiket Şablonu"));
    auto* template_layout = new QVBoxLayout(template_group);
    template_layout->addWidget(new QLabel(QStringLiteral("A4 Etiket Tipi:")));
    template_layout->addWidget(_template_combo);
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(new QLabel(QStringLiteral("Barkod Tipi:")));
    type_row->addWidget(_barcode_type_combo);
    template_layout->addLayout(type_row);
    auto* start_row = new QHBoxLayout;
    start_row->addWidget(new QLabel(QStringLiteral("Başlangıç Pozisyonu:")));
    start_row->addWidget(_start_pos_spin);
    template_layout->addLayout(start_row);
    settings_layout->addWidget(template_group);

    auto* content_group = new QGroupBox(QStringLiteral("Etiket İçeriği"));
    auto* content_layout = new QVBoxLayout(content_group);
    for (QCheckBox* box : {_show_name, _show_category, _show_serial, _show_barcode_text}) content_layout->addWidget(box);
    settings_layout->addWidget(content_group);

    settings_layout->addWidget(_info_label);
    settings_layout->addStretch();
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    // Stretch 1 gives the settings the height left over, while the actions group below, with
    // stretch 0, keeps its own.
    left->addWidget(new widgets::ScrollBody(settings), 1);

    auto* actions_group = new QGroupBox(QStringLiteral("İşlemler"));
    auto* actions_layout = new QVBoxLayout(actions_group);
    actions_layout->setSpacing(6);
    actions_layout->setContentsMargins(8, 12, 8, 8);
    auto* row1 = new QHBoxLayout;
    row1->setSpacing(6);
    row1->addWidget(_print_btn);
    row1->addWidget(_save_pdf_btn);
    actions_layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(6);
    row2->addWidget(_save_png_btn);
    row2->addWidget(_save_excel_btn);
    actions_layout->addLayout(row2);
    actions_layout->addWidget(_save_docx_btn);
    // The stretch keeps "Kapat" at the bottom of the group, apart from the save buttons, if the
    // group gets more height than it needs.
    actions_layout->addStretch();
    actions_layout->addWidget(_close_btn);
    left->addWidget(actions_group);

    auto* right = new QVBoxLayout;
    auto* preview_group = new QGroupBox(QStringLiteral("Önizleme"));
    auto* preview_layout = new QVBoxLayout(preview_group);
    preview_layout->addWidget(_preview_scroll);
    preview_layout->addWidget(_render_progress);
    auto* nav = new QHBoxLayout;
    nav->addWidget(_prev_page_btn);
    nav->addWidget(_page_label);
    nav->addWidget(_next_page_btn);
    preview_layout->addLayout(nav);
    right->addWidget(preview_group);

    // With 0 for the settings and 1 for the preview, width gained by enlarging the window goes to
    // the sheet rather than to the controls.
    main_layout->addLayout(left, 0);
    main_layout->addLayout(right, 1);
    // Called last because the combo box belongs to the dialog only once the layouts are joined;
    // the hidden dialog then remembers it as the widget to focus when shown.
    _template_combo->setFocus();
}

void LabelPrintDialog::_connect_signals() {
    // Every slot is a catch boundary; the handlers report their own expected failures.
    connect(_template_combo, &QComboBox::currentIndexChanged, this, guarded_slot(this, &LabelPrintDialog::_on_settings_changed));
    connect(_barcode_type_combo, &QComboBox::currentIndexChanged, this,
            guarded_slot(this, &LabelPrintDialog::_on_settings_changed));
    connect(_start_pos_spin, &QSpinBox::valueChanged, this, guarded_slot(this, &LabelPrintDialog::_on_settings_changed));
    // The seven setting controls share one handler. It takes no argument, so the index, value or
    // state that a signal carries does not reach it.
    for (QCheckBox* box : {_show_name, _show_category, _show_serial, _show_barcode_text})
        connect(box, &QCheckBox::stateChanged, this, guarded_slot(this, &LabelPrintDialog::_on_settings_changed));
    using Handler = void (LabelPrintDialog::*)();
    // Handlers without arguments only, so one loop can connect them all. A new action button needs
    // its row here as well as its place in the layout.
    const std::pair<QPushButton*, Handler> actions[] = {
        {_prev_page_btn, &LabelPrintDialog::_on_prev_page}, {_next_page_btn, &LabelPrintDialog::_on_next_page},
        {_print_btn, &LabelPrintDialog::_on_print},         {_save_pdf_btn, &LabelPrintDialog::_on_save_pdf},
        {_save_png_btn, &LabelPrintDialog::_on_save_png},   {_save_excel_btn, &LabelPrintDialog::_on_save_excel},
        {_save_docx_btn, &LabelPrintDialog::_on_save_docx},
    };
    for (const auto& [button, handler] : actions) connect(button, &QPushButton::clicked, this, guarded_slot(this, handler));
    // "Kapat" ends exec() with Accepted, Escape or the window frame with Rejected, so the result
    // does not tell whether anything was printed or saved.
    connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog takes its size when it is shown, after the first sheet was drawn, and the user
    // may resize it: the sheet shown follows the preview's width.
    _refit_timer = new QTimer(this);
    // Starting a running timer begins its 50 ms anew. Starts at 0, 20 and 40 ms thus lead to a
    // single refit at about 90 ms instead of three scalings of the sheet.
    _refit_timer->setSingleShot(true);
    _refit_timer->setInterval(50);
    connect(_refit_timer, &QTimer::timeout, this, guarded_slot(this, &LabelPrintDialog::_refit_page));
}

}  // namespace varnolek::ui::dialogs
