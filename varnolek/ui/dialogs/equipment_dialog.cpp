/*
 * Shows one equipment record on three tabs, for creating, editing or viewing, and writes it back
 * in one unit of work. Two pieces of state steer it: the optional equipment id decides between a
 * new record and a stored one, and the read-only flag removes the means to change it. The category
 * list is loaded first because the combo, the dynamic form and the readability checks all draw on
 * it. Choosing a category, by hand or while a record loads, runs one handler that rebuilds the
 * dynamic form. Accessories are edited as table rows and reach the database at save, when the
 * table is compared with the stored list.
 */
#include "varnolek/ui/dialogs/equipment_dialog.h"

#include "varnolek/ui/dialogs/barcode_proposal.h"

#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/dynamic_form.h"
#include "varnolek/ui/widgets/field_list.h"
#include "varnolek/ui/widgets/scroll_body.h"
#include "varnolek/ui/widgets/tab_order.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/identifiers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnolek::ui::dialogs {

namespace {

using db::models::Equipment;
using db::models::EquipmentStatus;
using Json = nlohmann::ordered_json;

// Marks a row of the hidden ID column that has no database id yet. Stored rows hold their id as
// digits, so the two cannot be confused when _save_accessories compares the text.
const QString NEW_ROW = QStringLiteral("new");
// Stands for a missing value in the accessory table. shown() writes it and cell_value() reads it
// back, so both must keep using the same text.
const QString NO_VALUE = QStringLiteral("-");

// Missing and empty text both become the dash, so an empty serial number later reads back as no
// value rather than as an empty string. "A12" passes through unchanged.
QString shown(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : NO_VALUE;
}

// The reverse of shown(): "-" gives no value, "A12" gives "A12". A cell without an item yields an
// empty string, not a missing value; rows made by _add_accessory_row have an item in all four
// columns.
std::optional<QString> cell_value(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    const QString text = item ? item->text() : QString();
    if (text == NO_VALUE) return std::nullopt;
    return text;
}

// Decides whether a category gets a form. A missing schema, one that is not an object, an
// unreadable one, and {"fields": []} all give false, so the placeholder stays on the tab. The
// tests run in this order because the lookup of "fields" needs an existing object.
bool has_fields(const std::optional<Json>& schema) {
    if (!schema || !schema->is_object() || !field_list::readable(schema)) return false;
    const auto fields = schema->find("fields");
    return fields != schema->end() && fields->is_array() && !fields->empty();
}

// Two separate conditions: this one concerns the values stored with the item, the next one the
// field list of its category. Both can hold at once, and _on_category_changed then shows them on
// two lines.
const QString ITEM_FIELDS_UNREADABLE = QStringLiteral("Kayıtlı alanlar okunamadı.");
const QString CATEGORY_FIELDS_UNREADABLE = QStringLiteral("Kategorinin alan listesi okunamadı.");

}  // namespace

// An id of 0 is treated like no id, so the dialog opens for a new record. From here on
// _equipment_id alone decides whether a save updates or creates.
EquipmentDialog::EquipmentDialog(db::DatabaseSession& db_session, const db::models::User& current_user,
                                 std::optional<std::int64_t> equipment_id, bool readonly, QWidget* parent)
    : RecordDialog(db_session, current_user, parent),
      _equipment_id(equipment_id && *equipment_id != 0 ? equipment_id : std::nullopt),
      _readonly(readonly) {
    // The order of these calls matters. The category combo is filled from the loaded categories,
    // the layout needs the widgets, and the signals must be connected before a record is loaded,
    // because selecting its category is what builds the dynamic form.
    _setup_dialog();
    _load_categories();
    _create_widgets();
    _create_layout();
    _connect_signals();
    if (_equipment_id) _load_equipment();
    focus_first_field({_barcode_input, _category_combo}, _cancel_btn);
}

void EquipmentDialog::_setup_dialog() {
    _set_up_window(record_title(_equipment_id.has_value(), _readonly, QStringLiteral("Yeni Ekipman"),
                                QStringLiteral("Ekipman Detayları"), QStringLiteral("Ekipman Düzenle")),
                   600, 650);
}

// Keeps a copy of the categories for the life of the dialog. Later lookups of a schema go to this
// copy, so a category changed elsewhere meanwhile is not noticed here.
void EquipmentDialog::_load_categories() {
    _categories = _db_session->get_session([&](db::Session& s) {
        services::CategoryService service(s, _current_user);
        return service.get_all();
    });
}

// Creates the widgets without placing most of them; _create_layout does that afterwards. View mode
// is applied last because it takes the finished pointers, including the two dialog buttons.
void EquipmentDialog::_create_widgets() {
    _tabs = tag_member(new QTabWidget(), "_tabs");
    _create_basic_widgets();
    _create_dynamic_tab();
    _create_accessory_widgets();
    const DialogButtons buttons = make_dialog_buttons(this);
    _save_btn = buttons.save;
    _cancel_btn = buttons.cancel;
    if (_readonly)
        apply_view_mode(_cancel_btn, {_barcode_input, _serial_input, _brand_input, _model_input, _location_input},
                        {_category_combo, _status_combo, _assigned_combo},
                        {_generate_barcode_btn, _acc_add_btn, _acc_remove_btn, _acc_name_input, _acc_serial_input,
                         _acc_note_input, _save_btn});
}

void EquipmentDialog::_create_basic_widgets() {
    _basic_tab = tag_member(new QWidget(), "_basic_tab");
    _barcode_input = make_input("_barcode_input", QStringLiteral("Örn: VRN240417001"), 100);
    _generate_barcode_btn = tag_member(new QPushButton(QStringLiteral("Otomatik")), "_generate_barcode_btn");
    _generate_barcode_btn->setMaximumWidth(90);
    // Coloured by the program's style sheet, which greys it out while it is disabled (edit mode).
    _generate_barcode_btn->setProperty("tone", QStringLiteral("info"));
    _generate_barcode_btn->setStyleSheet(QStringLiteral("font-size: 9pt;"));

    _category_combo = tag_member(new QComboBox(), "_category_combo");
    // Added without data, so currentData() is invalid while it is selected. _validate and
    // _on_category_changed both rely on that to recognise "no category".
    _category_combo->addItem(QStringLiteral("-- Kategori Seçin --"));
    // The id is stored as qlonglong, the same type that findData() is given when a record is
    // loaded and that toLongLong() reads back on save.
    for (const auto& category : _categories) _category_combo->addItem(category.name, qlonglong(category.id));

    _serial_input = make_input("_serial_input", QStringLiteral("Seri numarası"), 100);
    _brand_input = make_input("_brand_input", QStringLiteral("Marka"), 100);
    _model_input = make_input("_model_input", QStringLiteral("Model"), 100);

    _status_combo = tag_member(new QComboBox(), "_status_combo");
    // The visible label and the stored status are kept apart: loading searches by the data and
    // saving writes the data, so a label can be reworded without touching records.
    _status_combo->addItem(QStringLiteral("Aktif"), QString::fromLatin1(EquipmentStatus::AKTIF));
    _status_combo->addItem(QStringLiteral("Arızalı"), QString::fromLatin1(EquipmentStatus::ARIZALI));
    _status_combo->addItem(QStringLiteral("Hurda"), QString::fromLatin1(EquipmentStatus::HURDA));
    _status_combo->addItem(QStringLiteral("Kayıp"), QString::fromLatin1(EquipmentStatus::KAYIP));

    _location_input = make_input("_location_input", QStringLiteral("Depo / Konum"), 200);

    _assigned_combo = tag_member(new QComboBox(), "_assigned_combo");
    // Carries no data, which a save reads as "no owner". Real people follow from index 1.
    _assigned_combo->addItem(QStringLiteral("-- Tanımlı personel yok --"));
    // Must come after the combo is created, since the names are added straight into it.
    _load_personnel_combo();
}

// Builds the tab with three layout items in a fixed order: the warning label at 0, the placeholder
// at 1 and a stretch at 2. _on_category_changed counts on this when it inserts the form at index
// 1, between the warning and the placeholder.
void EquipmentDialog::_create_dynamic_tab() {
    // The fields scroll: a category with many of them keeps every input at its height, also at 1024×768.
    auto* dynamic_content = new QWidget();
    _dynamic_container = new QVBoxLayout(dynamic_content);
    _dynamic_container->setContentsMargins(10, 10, 10, 10);
    _stored_fields_label = tag_member(new QLabel(ITEM_FIELDS_UNREADABLE), "_stored_fields_label");
    _stored_fields_label->setTextFormat(Qt::PlainText);
    _stored_fields_label->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    _stored_fields_label->setWordWrap(true);
    // Hidden until _on_category_changed finds something unreadable; that handler also replaces the
    // text.
    _stored_fields_label->hide();
    _dynamic_container->addWidget(_stored_fields_label);
    _dynamic_placeholder = tag_member(new QLabel(QStringLiteral("Dinamik alanları görmek için kategori seçin.")),
                                      "_dynamic_placeholder");
    _dynamic_placeholder->setTextFormat(Qt::PlainText);
    _dynamic_placeholder->setStyleSheet(QStringLiteral("color: #7f8c8d; font-style: italic;"));
    _dynamic_placeholder->setAlignment(Qt::AlignCenter);
    _dynamic_container->addWidget(_dynamic_placeholder);
    _dynamic_container->addStretch();
    _dynamic_tab = tag_member(new widgets::ScrollBody(dynamic_content), "_dynamic_tab");
}

void EquipmentDialog::_create_accessory_widgets() {
    _accessories_tab = tag_member(new QWidget(), "_accessories_tab");
    _acc_table = tag_member(new QTableWidget(), "_acc_table");
    _acc_table->setColumnCount(4);
    _acc_table->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Aksesuar Adı"), QStringLiteral("Seri No"), QStringLiteral("Not")});
    // The ID column is for the code, not the user: it ties a row to its stored accessory, or marks
    // it as new.
    _acc_table->setColumnHidden(0, true);
    // Selecting whole rows lets _on_remove_accessory take the row of the first selected cell.
    _acc_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows can be added and removed but not edited in place. _save_accessories depends on this: it
    // writes nothing for a stored row that is still in the table.
    _acc_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widgets::pass_tab_on(_acc_table);

    // Parented to the dialog: in view mode they never join the layout that would otherwise adopt them.
    _acc_name_input = make_input("_acc_name_input", QStringLiteral("Aksesuar adı"), 0, this);
    _acc_serial_input = make_input("_acc_serial_input", QStringLiteral("Seri no (opsiyonel)"), 0, this);
    _acc_note_input = make_input("_acc_note_input", QStringLiteral("Not (opsiyonel)"), 0, this);
    _acc_add_btn = tag_member(new QPushButton(QStringLiteral("Ekle"), this), "_acc_add_btn");
    _acc_add_btn->setMaximumWidth(80);
    _acc_remove_btn = tag_member(new QPushButton(QStringLiteral("Kaldır"), this), "_acc_remove_btn");
    _acc_remove_btn->setMaximumWidth(80);
    _acc_remove_btn->setProperty("tone", QStringLiteral("danger"));
}

void EquipmentDialog::_create_layout() {
    auto* layout = make_dialog_layout(this);
    _lay_out_basic_tab();
    auto* acc_layout = new QVBoxLayout(_accessories_tab);
    acc_layout->setContentsMargins(10, 10, 10, 10);
    acc_layout->addWidget(_acc_table);
    // In view mode the entry fields and the two accessory buttons are left out, so the tab shows
    // the table alone.
    if (!_readonly) {
        auto* input_row = new QHBoxLayout();
        for (QWidget* w : std::initializer_list<QWidget*>{_acc_name_input, _acc_serial_input, _acc_note_input,
                                                          _acc_add_btn, _acc_remove_btn})
            input_row->addWidget(w);
        acc_layout->addLayout(input_row);
    }

    // On a short screen the basic fields scroll; the buttons below the tabs stay in view.
    _tabs->addTab(new widgets::ScrollBody(_basic_tab), QStringLiteral("Temel Bilgiler"));
    _tabs->addTab(_dynamic_tab, QStringLiteral("Ek Alanlar"));
    _tabs->addTab(_accessories_tab, QStringLiteral("Aksesuarlar"));
    layout->addWidget(_tabs);
    layout->addLayout(make_button_row(_cancel_btn, _save_btn, _readonly));
}

void EquipmentDialog::_lay_out_basic_tab() {
    auto* basic_layout = new QVBoxLayout(_basic_tab);
    basic_layout->setContentsMargins(10, 10, 10, 10);
    auto* barcode_group = new QGroupBox(QStringLiteral("Barkod"));
    auto* barcode_row = new QHBoxLayout(barcode_group);
    barcode_row->addWidget(_barcode_input);
    barcode_row->addWidget(_generate_barcode_btn);
    basic_layout->addWidget(barcode_group);

    auto* details_group = new QGroupBox(QStringLiteral("Temel Bilgiler"));
    auto* form = new QFormLayout(details_group);
    form->setSpacing(12);
    form->addRow(QStringLiteral("Kategori *:"), _category_combo);
    form->addRow(QStringLiteral("Seri No:"), _serial_input);
    form->addRow(QStringLiteral("Marka:"), _brand_input);
    form->addRow(QStringLiteral("Model:"), _model_input);
    form->addRow(QStringLiteral("Durum:"), _status_combo);
    form->addRow(QStringLiteral("Konum:"), _location_input);
    form->addRow(QStringLiteral("Tanımlı Personel:"), _assigned_combo);
    basic_layout->addWidget(details_group);
    if (!_readonly) basic_layout->addWidget(make_required_note());
    basic_layout->addStretch();
}

// Offers active personnel only. An owner who has since become inactive is missing from this list
// and is added by _load_equipment when a record needs it.
void EquipmentDialog::_load_personnel_combo() {
    _db_session->get_session([&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        for (const auto& person : service.get_all(/*include_inactive=*/false))
            _assigned_combo->addItem(person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad,
                                     qlonglong(person.id));
    });
}

void EquipmentDialog::_connect_signals() {
    connect(_generate_barcode_btn, &QPushButton::clicked, this, &EquipmentDialog::_on_generate_barcode);
    // currentIndexChanged also fires when code changes the index, which is how loading a record
    // gets its form. The guard reports a failure while the form is being rebuilt instead of
    // letting it escape the slot.
    connect(_category_combo, &QComboBox::currentIndexChanged, this, [this] {
        guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _on_category_changed(); });
    });
    connect(_acc_add_btn, &QPushButton::clicked, this, &EquipmentDialog::_on_add_accessory);
    connect(_acc_remove_btn, &QPushButton::clicked, this, &EquipmentDialog::_on_remove_accessory);
    connect(_save_btn, &QPushButton::clicked, this, &EquipmentDialog::_on_save);
    // Nothing needs undoing on cancel: accessory rows added or removed so far exist in the table
    // alone.
    connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the widgets from the stored record. _equipment has to be set before the category is
// selected, because the handler which that triggers takes the dynamic values and the unreadable
// columns from it.
void EquipmentDialog::_load_equipment() {
    _db_session->get_session([&](db::Session& s) {
        services::EquipmentService service(s, _current_user);
        _equipment = service.get_by_id(*_equipment_id);
        // A record that no longer exists ends the dialog here, before any widget is filled; the
        // return leaves the lambda.
        if (!_equipment) {
            _end_not_found(QStringLiteral("Ekipman bulunamadı."));
            return;
        }
        const Equipment& item = *_equipment;
        _barcode_input->setText(item.barcode);
        // The combo starts on the entry without data, so a match changes the index and runs
        // _on_category_changed at once; the form exists when the next lines run. With no match the
        // combo stays on that entry, and _validate refuses a save until a category is chosen.
        if (const int index = _category_combo->findData(qlonglong(item.category_id)); index >= 0)
            _category_combo->setCurrentIndex(index);
        _serial_input->setText(item.seri_no.value_or(QString()));
        _brand_input->setText(item.marka.value_or(QString()));
        _model_input->setText(item.model.value_or(QString()));
        if (const int index = _status_combo->findData(item.durum); index >= 0) _status_combo->setCurrentIndex(index);
        _location_input->setText(item.konum.value_or(QString()));
        if (item.assigned_personnel_id) {
            int index = _assigned_combo->findData(qlonglong(*item.assigned_personnel_id));
            if (index < 0) {
                // A registered owner who is no longer active is still shown, and so kept by a
                // save: leaving the combo on "none" would clear the owner without anyone choosing it.
                services::PersonnelService people(s, _current_user);
                if (const auto owner = people.get_by_id(*item.assigned_personnel_id)) {
                    _assigned_combo->addItem(owner->sicil_no + QStringLiteral(" - ") + owner->ad + QLatin1Char(' ') +
                                                 owner->soyad + QStringLiteral(" (pasif)"),
                                             qlonglong(owner->id));
                    // The owner was appended, so it sits at the end. With the empty entry and
                    // three active people the count becomes 5 and the index 4.
                    index = _assigned_combo->count() - 1;
                }
            }
            if (index >= 0) _assigned_combo->setCurrentIndex(index);
        }
        // _dynamic_form is null when the category has no fields or its list cannot be read, so
        // stored values alone are not enough to go on.
        if (item.dynamic_fields && !item.dynamic_fields->empty() && _dynamic_form)
            _dynamic_form->set_values(item.dynamic_fields);
        _load_accessories();
        // An existing barcode is fixed: the update in _on_save does not include it, and the
        // generate button would have nothing to fill.
        if (!_readonly) {
            lock_stored_key(_barcode_input);
            _generate_barcode_btn->setEnabled(false);
        }
    });
}

void EquipmentDialog::_load_accessories() {
    if (!_equipment) return;
    // Emptied first so that loading again does not list the accessories twice.
    _acc_table->setRowCount(0);
    _db_session->get_session([&](db::Session& s) {
        services::AccessoryService service(s, _current_user);
        for (const auto& acc : service.get_by_equipment(_equipment->id))
            _add_accessory_row(acc.id, acc.name, acc.serial_no, acc.notes);
    });
}

// Used for stored accessories and for ones just typed. The id is what separates them: a missing
// one writes the marker that makes _save_accessories insert the row.
void EquipmentDialog::_add_accessory_row(std::optional<std::int64_t> acc_id, const QString& name,
                                         const std::optional<QString>& serial_no,
                                         const std::optional<QString>& notes) {
    const int row = _acc_table->rowCount();
    _acc_table->insertRow(row);
    _acc_table->setItem(row, 0, new QTableWidgetItem(acc_id ? QString::number(*acc_id) : NEW_ROW));
    _acc_table->setItem(row, 1, new QTableWidgetItem(name));
    _acc_table->setItem(row, 2, new QTableWidgetItem(shown(serial_no)));
    _acc_table->setItem(row, 3, new QTableWidgetItem(shown(notes)));
}

// Reads the barcode format on every click and puts a free number into the input. Nothing is stored
// yet, so the save can still be refused if the number is taken in the meantime. When no number is
// free, the input keeps its text.
void EquipmentDialog::_on_generate_barcode() {
    const BarcodeForm form = read_barcode_form(*_db_session);
    if (const auto barcode = _free_barcode(form.prefix, form.length, form.include_date)) {
        _barcode_input->setText(*barcode);
        return;
    }
    prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Bu barkod biçiminde boş numara kalmadı."));
}

std::optional<QString> EquipmentDialog::_free_barcode(const QString& prefix, int length, bool include_date) {
    return free_barcode(*_db_session, _current_user, {prefix, length, include_date});
}

// True when the category exists but its field list cannot be used, either because the column was
// flagged on reading or because its content fails the readability check. No category, or one not
// in the loaded list, gives false. The answer picks the warning in _on_category_changed and makes
// _on_save leave the stored values alone.
bool EquipmentDialog::_category_fields_unreadable(const QVariant& category_id) const {
    if (!category_id.isValid()) return false;
    const auto category = std::find_if(_categories.begin(), _categories.end(),
                                       [&](const auto& c) { return c.id == category_id.toLongLong(); });
    if (category == _categories.end()) return false;
    return category->unreadable_columns.contains(QStringLiteral("dynamic_schema")) ||
           !field_list::readable(category->dynamic_schema);
}

// Drops the current form, refreshes the warnings, and builds a new form if the chosen category has
// fields. The placeholder is shown before the early returns, so it remains whenever no form is
// made.
void EquipmentDialog::_on_category_changed() {
    const QVariant category_id = _category_combo->currentData();
    if (_dynamic_form) {
        // Hidden at once: the form leaves the layout only when it is destroyed, later.
        _dynamic_form->hide();
        _dynamic_form->deleteLater();
        // Cleared now, although the widget is destroyed later: _validate and _on_save take a null
        // pointer to mean that there is no form.
        _dynamic_form = nullptr;
    }
    QStringList unreadable;
    if (_equipment && _equipment->unreadable_columns.contains(QStringLiteral("dynamic_fields")))
        unreadable << ITEM_FIELDS_UNREADABLE;
    if (_category_fields_unreadable(category_id)) unreadable << CATEGORY_FIELDS_UNREADABLE;
    _stored_fields_label->setText(unreadable.join(QLatin1Char('\n')));
    _stored_fields_label->setVisible(!unreadable.isEmpty());
    _dynamic_placeholder->show();
    if (!category_id.isValid()) return;

    const auto category = std::find_if(_categories.begin(), _categories.end(),
                                       [&](const auto& c) { return c.id == category_id.toLongLong(); });
    if (category == _categories.end() || !has_fields(category->dynamic_schema)) return;

    _dynamic_placeholder->hide();
    // Values come from the loaded record, not from the form just dropped. Switching to another
    // category and back therefore restores the stored values and loses what was typed in between.
    // A new record starts from an empty object.
    const Json values = _equipment && _equipment->dynamic_fields && !_equipment->dynamic_fields->empty()
                            ? *_equipment->dynamic_fields
                            : Json::object();
    _dynamic_form = tag_member(new widgets::DynamicFormWidget(category->dynamic_schema, values, _readonly),
                               "_dynamic_form");
    // Index 1 is just below the warning label, which keeps index 0 even while hidden.
    _dynamic_container->insertWidget(1, _dynamic_form);
    // Made after the rest of the dialog, its fields would otherwise come after the buttons.
    widgets::tab_chain({_assigned_combo, _dynamic_form, _acc_table});
}

// Adds a row to the table and nothing more; the accessory is stored when the dialog is saved. The
// inputs are cleared afterwards, ready for the next one, and keep their text if the name is
// refused.
void EquipmentDialog::_on_add_accessory() {
    const QString name = _acc_name_input->text().trimmed();
    if (utils::is_blank(name)) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Aksesuar adı zorunludur."));
        return;
    }
    _add_accessory_row(std::nullopt, name, optional_text(_acc_serial_input), optional_text(_acc_note_input));
    _acc_name_input->clear();
    _acc_serial_input->clear();
    _acc_note_input->clear();
}

// Takes out one row per click, even with several selected. For a stored accessory the deletion
// happens at save, when its id is found missing from the table; a new row simply disappears.
void EquipmentDialog::_on_remove_accessory() {
    const QList<QTableWidgetItem*> selected = _acc_table->selectedItems();
    if (selected.isEmpty()) return;
    _acc_table->removeRow(selected.first()->row());
}

// Stops at the first problem, shows it and returns false, so the user sees one message at a time.
// Barcode and category come before the dynamic fields, since the form exists only once a category
// is chosen.
bool EquipmentDialog::_validate() {
    if (utils::is_blank(_barcode_input->text()))
        return refuse_at(this, QStringLiteral("Barkod zorunludur."), _barcode_input);
    // A stored barcode is never saved again from here; a new one must print and scan back.
    if (!_equipment_id)
        if (const auto problem = services::barcode_problem(services::normalize_barcode(_barcode_input->text())))
            return refuse_at(this, *problem, _barcode_input);
    if (!_category_combo->currentData().isValid())
        return refuse_at(this, QStringLiteral("Kategori seçimi zorunludur."), _category_combo);
    if (_dynamic_form) {
        // The faulty field may be on a tab that is not showing, so the dynamic tab is brought
        // forward after the message is closed.
        if (const auto [valid, message] = _dynamic_form->validate(); !valid) {
            prompts::warning(this, QStringLiteral("Uyarı"), message);
            _tabs->setCurrentWidget(_dynamic_tab);
            return false;
        }
    }
    return true;
}

// Checks the input, asks about unreadable values if needed, then writes the record and its
// accessories in one unit. The dialog stays open if any of these steps stops the save.
void EquipmentDialog::_on_save() {
    if (!_validate()) return;
    // A category whose field list cannot be read has no form: the item's stored values stay as they are.
    const bool keep_stored_values = _category_fields_unreadable(_category_combo->currentData());
    // Asked only when the save would overwrite values that could not be read. If the category's
    // field list is unreadable too, the stored values are kept and there is nothing to confirm. No
    // is the default, so pressing Enter does not discard them.
    if (_equipment && _equipment->unreadable_columns.contains(QStringLiteral("dynamic_fields")) &&
        !keep_stored_values &&
        prompts::question(this, QStringLiteral("Uyarı"),
                          QStringLiteral("Kayıtlı alanlar okunamadı. Kaydederseniz bu alanlar silinir. Devam edilsin mi?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString barcode = _barcode_input->text().trimmed();
    // Set inside the lambda, where a return ends the work but does not make the save fail. Without
    // the flag, a vanished record would look like a successful save.
    bool item_missing = false;
    // A barcode another window stored between the service's check and the insert is refused by name.
    const bool saved = save_in_unit(
        this, *_db_session,
        [&](db::Session& s) {
            services::EquipmentService equipment_service(s, _current_user);
            services::AccessoryService acc_service(s, _current_user);
            const std::int64_t category_id = _category_combo->currentData().toLongLong();
            const auto seri_no = optional_text(_serial_input);
            const auto marka = optional_text(_brand_input);
            const auto model = optional_text(_model_input);
            const QString durum = _status_combo->currentData().toString();
            const auto konum = optional_text(_location_input);
            std::optional<std::int64_t> owner;
            // The entry without data leaves the owner empty, and since the update includes this
            // field, choosing it clears a stored owner.
            if (const QVariant data = _assigned_combo->currentData(); data.isValid()) owner = data.toLongLong();
            // Without a form this is an empty object. Changing an item to a category without
            // fields therefore replaces its old values with an empty set.
            const Json dynamic_fields = _dynamic_form ? _dynamic_form->get_values() : Json::object();

            if (_equipment_id) {
                // Read again in this session rather than reusing _equipment, which was loaded when
                // the dialog opened and may be gone by now.
                auto item = equipment_service.get_by_id(*_equipment_id);
                if (!item) {
                    item_missing = true;
                    return;
                }
                services::FieldValues values;
                values.set("category_id", category_id)
                    .set("seri_no", seri_no)
                    .set("marka", marka)
                    .set("model", model)
                    .set("durum", durum)
                    .set("konum", konum)
                    .set("assigned_personnel_id", owner);
                // Leaving the field out of the change set is what keeps it; setting it to the
                // empty object would overwrite the stored values.
                if (!keep_stored_values) values.set("dynamic_fields", dynamic_fields);
                equipment_service.update(*item, values);
                _save_accessories(acc_service, item->id);
            } else {
                Equipment item = equipment_service.create({.barcode = barcode,
                                                           .category_id = category_id,
                                                           .seri_no = seri_no,
                                                           .marka = marka,
                                                           .model = model,
                                                           .durum = durum,
                                                           .konum = konum,
                                                           .dynamic_fields = dynamic_fields});
                // The owner is no argument of the creation: it is written as a plain change of
                // the new row, which the creation's audit entry therefore does not carry.
                if (owner) {
                    item.assigned_personnel_id = owner;
                    s.update(item);
                }
                // Comes after the creation because the accessories need the new item's id.
                _save_accessories(acc_service, item.id);
            }
        },
        QStringLiteral("Bu barkod zaten kayıtlı: ") + barcode);
    // After a failed save the dialog remains open with everything the user entered.
    if (!saved) return;
    // The item was removed after the dialog opened: nothing was written, and the user is told so
    // rather than shown a save that did not happen; the page's reload then drops the row.
    if (item_missing) prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Ekipman bulunamadı."));
    accept();
}

// Brings the stored accessories in line with the table: rows marked new are inserted, stored ones
// missing from the table are deleted, the rest are left as they are. With 3, 5 and 8 stored and
// rows 3, new and 8 in the table, one accessory is added and 5 is removed.
void EquipmentDialog::_save_accessories(services::AccessoryService& acc_service, std::int64_t equipment_id) {
    // In the service's order (by name), so that the deletions are recorded in a stable order.
    std::vector<std::int64_t> existing_ids;
    // Read before the insertions below, so accessories added in this save are not in the list and
    // cannot be taken for removed ones. A new item has no stored accessories and the list stays
    // empty.
    if (_equipment)
        for (const auto& acc : acc_service.get_by_equipment(equipment_id)) existing_ids.push_back(acc.id);
    QSet<std::int64_t> current_ids;
    for (int row = 0; row < _acc_table->rowCount(); ++row) {
        const QString id_text = _acc_table->item(row, 0) ? _acc_table->item(row, 0)->text() : QString();
        const QString name = _acc_table->item(row, 1) ? _acc_table->item(row, 1)->text() : QString();
        if (id_text == NEW_ROW)
            acc_service.add(equipment_id, name, cell_value(_acc_table, row, 2), cell_value(_acc_table, row, 3));
        else
            current_ids.insert(id_text.toLongLong());
    }
    for (const std::int64_t id : existing_ids) {
        if (current_ids.contains(id)) continue;
        // remove() takes the accessory itself while just its id was kept, so the record is looked
        // up again. An id that is no longer found is passed over.
        for (const auto& acc : acc_service.get_by_equipment(equipment_id))
            if (acc.id == id) acc_service.remove(acc);
    }
}

}  // namespace varnolek::ui::dialogs
