/*
 * Manages the equipment categories: a list on the left, and on the right a form with the selected
 * category's name, description and table of dynamic fields. Selecting a category loads it from the
 * database into the form; edits to the field table stay in the window until _on_save turns the
 * rows back into JSON and writes the category in one unit of work. _unshown_entries and
 * _stored_fields_unreadable describe the category that is loaded, so they have to be renewed with
 * each selection. Rebuilding the list also changes the selection and so passes through the same
 * handler.
 */
#include "varnolek/ui/dialogs/category_dialog.h"

#include "varnolek/ui/dialogs/field_table.h"
#include "varnolek/ui/dialogs/record_dialog.h"

#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/field_list.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/identifiers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace varnolek::ui::dialogs {

namespace fl = field_list;
using Json = CategoryManagementDialog::Json;
using services::CategoryService;

namespace {

// A line edit that asks the layout for the width of its placeholder (a plain one asks for some
// 17 letters, and draws the placeholder clear of the font's overhang on the left), so that a
// window with room shows it whole; it may still be made narrower.
class PlaceholderWideEdit final : public QLineEdit {
public:
    // Takes the 17 letters out of the plain width, which leaves the frame and margins, and puts
    // the placeholder's width in. With a plain width of 139, an "x" of 7, a placeholder of 200 and
    // an overhang of 1, that is 139 - 119 + 200 + 1 = 221. A short placeholder never makes the
    // hint smaller than the plain one.
    QSize sizeHint() const override {
        const QSize plain = QLineEdit::sizeHint();
        const QFontMetrics metrics = fontMetrics();
        // A negative left bearing means that a glyph reaches left of its origin; a positive one
        // needs no extra room and counts as 0.
        const int overhang = std::max(0, -metrics.minLeftBearing());
        const int wanted = plain.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                           metrics.horizontalAdvance(placeholderText()) + overhang;
        return {std::max(plain.width(), wanted), plain.height()};
    }
};

const QString STORED_FIELDS_UNREADABLE = QStringLiteral("Kayıtlı alanlar okunamadı.");
// A prefix only: adding and saving both append the name the user typed.
const QString NAME_TAKEN = QStringLiteral("Bu kategori adı zaten mevcut: ");

}  // namespace

// Signals are connected before the categories are loaded, and the load comes last because it fills
// widgets the earlier steps create. A failed load does not leave the constructor as an exception:
// _ended_before_shown records it and the error is reported here.
CategoryManagementDialog::CategoryManagementDialog(db::DatabaseSession& db_session,
                                                   const db::models::User& current_user, QWidget* parent)
    : RecordDialog(db_session, current_user, parent) {
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
    try {
        _load_categories();
    } catch (...) {
        _ended_before_shown = true;
        report_exception(this, QStringLiteral("Kategoriler yüklenemedi:"), std::current_exception());
    }
    focus_first_field({_name_input}, _close_btn);
}

void CategoryManagementDialog::_setup_dialog() { _set_up_window(QStringLiteral("Kategori Yönetimi"), 850, 550); }

void CategoryManagementDialog::_create_widgets() {
    _category_list = tag_member(new QListWidget, "_category_list");
    _category_list->setMinimumWidth(200);

    _add_cat_btn = tag_member(new QPushButton(QStringLiteral("+ Yeni Kategori")), "_add_cat_btn");
    _add_cat_btn->setObjectName(QStringLiteral("primaryButton"));

    _delete_cat_btn = tag_member(new QPushButton(QStringLiteral("Kategori Sil")), "_delete_cat_btn");
    _delete_cat_btn->setProperty("tone", QStringLiteral("danger"));
    // Nothing is selected yet; _on_category_selected enables this button and the save button once
    // a category is current.
    _delete_cat_btn->setEnabled(false);

    _name_input = make_input("_name_input", QStringLiteral("Kategori adı"), 100);

    _desc_input = tag_member(new QTextEdit, "_desc_input");
    _desc_input->setPlaceholderText(QStringLiteral("Açıklama (opsiyonel)"));
    _desc_input->setMaximumHeight(80);
    // Only plain text is stored, so formatting is dropped on paste instead of being shown and then
    // lost at save.
    _desc_input->setAcceptRichText(false);
    // Tab moves on to the next widget here rather than putting a tab character into the
    // description.
    _desc_input->setTabChangesFocus(true);

    // Shown while the selected category's stored field list cannot be read.
    _stored_fields_label = tag_member(new QLabel(STORED_FIELDS_UNREADABLE), "_stored_fields_label");
    _stored_fields_label->setTextFormat(Qt::PlainText);
    _stored_fields_label->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    _stored_fields_label->setVisible(false);

    // Has to come before the check of the user's rights below, which also disables the two field
    // buttons made in this call.
    _create_field_widgets();

    _save_btn = tag_member(new QPushButton(QStringLiteral("Kaydet")), "_save_btn");
    _save_btn->setMinimumHeight(40);
    _save_btn->setEnabled(false);
    // Enter in a field saves the category (after its checks), never closes the window.
    _save_btn->setDefault(true);

    _close_btn = tag_member(new QPushButton(QStringLiteral("Kapat")), "_close_btn");
    _close_btn->setMinimumHeight(40);
    _close_btn->setProperty("tone", QStringLiteral("muted"));

    // A user who may not change the inventory sees why the writing buttons do nothing; the
    // services refuse such a user anyway.
    if (!_current_user.can_write()) {
        // The add, remove and new-category buttons are not enabled individually anywhere later.
        // The delete and save buttons are, in _on_category_selected and _on_data_changed, so both
        // of those ask can_write() again; new code that enables a writing button must do the same.
        for (QPushButton* button : {_add_cat_btn, _delete_cat_btn, _add_field_btn, _remove_field_btn, _save_btn}) {
            button->setEnabled(false);
            button->setToolTip(services::NO_WRITE_RIGHT);
        }
    }
}

void CategoryManagementDialog::_create_field_widgets() {
    _fields_table = tag_member(field_table::make_table(), "_fields_table");

    _field_key_input = make_input("_field_key_input", QStringLiteral("alan_adi"), 50);
    _field_label_input = make_input("_field_label_input", QStringLiteral("Görünen Ad"), 100);

    _field_type_combo = tag_member(field_table::new_type_combo(), "_field_type_combo");

    _field_required_combo = tag_member(new QComboBox, "_field_required_combo");
    // The bool in the item data is what _on_add_field reads; the first entry makes "not required"
    // the default.
    _field_required_combo->addItem(QStringLiteral("Hayır"), false);
    _field_required_combo->addItem(QStringLiteral("Evet"), true);

    _field_options_input = tag_member(new PlaceholderWideEdit, "_field_options_input");
    _field_options_input->setPlaceholderText(QStringLiteral("opt1,opt2,opt3 (select için)"));

    _field_order_spin = tag_member(field_table::new_order_spin(), "_field_order_spin");
    // The first field gets order 1; after each added field _on_add_field moves this on to the row
    // count plus one.
    _field_order_spin->setValue(1);

    _add_field_btn = tag_member(new QPushButton(QStringLiteral("Alan Ekle")), "_add_field_btn");
    _add_field_btn->setMaximumWidth(100);

    _remove_field_btn = tag_member(new QPushButton(QStringLiteral("Kaldır")), "_remove_field_btn");
    _remove_field_btn->setMaximumWidth(80);
    _remove_field_btn->setProperty("tone", QStringLiteral("danger"));
}

void CategoryManagementDialog::_create_layout() {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* left_panel = new QVBoxLayout;
    auto* list_label = new QLabel(QStringLiteral("Kategoriler"));
    list_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    left_panel->addWidget(list_label);
    left_panel->addWidget(_category_list);
    auto* btn_layout = new QHBoxLayout;
    btn_layout->addWidget(_add_cat_btn);
    btn_layout->addWidget(_delete_cat_btn);
    left_panel->addLayout(btn_layout);
    layout->addLayout(left_panel, 0);

    auto* right_panel = new QVBoxLayout;

    _info_group = new QGroupBox(QStringLiteral("Kategori Bilgileri"));
    auto* info_layout = new QFormLayout(_info_group);
    info_layout->addRow(QStringLiteral("Ad *:"), _name_input);
    info_layout->addRow(QStringLiteral("Açıklama:"), _desc_input);
    right_panel->addWidget(_info_group);

    // The field table takes the height the window has; the name and description keep theirs.
    _fields_group = _create_fields_group();
    right_panel->addWidget(_fields_group, 1);
    // Both groups must exist by now, since _enable_form uses their pointers. The form stays closed
    // until a category is selected, as there would be nothing to save the input to.
    _enable_form(false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(_close_btn);
    bottom->addWidget(_save_btn);
    right_panel->addLayout(bottom);

    layout->addLayout(right_panel, 1);
}

// Stacks the warning label, the table and two lines of inputs for a new field. The group is
// returned without a parent; the caller gives it one by adding it to the right panel's layout.
QGroupBox* CategoryManagementDialog::_create_fields_group() {
    auto* fields_group = new QGroupBox(QStringLiteral("Dinamik Alanlar"));
    auto* fields_layout = new QVBoxLayout(fields_group);
    fields_layout->addWidget(_stored_fields_label);
    fields_layout->addWidget(_fields_table);

    auto* add_field_layout = new QHBoxLayout;
    add_field_layout->addWidget(new QLabel(QStringLiteral("Anahtar:")));
    add_field_layout->addWidget(_field_key_input);
    add_field_layout->addWidget(new QLabel(QStringLiteral("Etiket:")));
    add_field_layout->addWidget(_field_label_input);
    add_field_layout->addWidget(new QLabel(QStringLiteral("Tip:")));
    add_field_layout->addWidget(_field_type_combo);
    fields_layout->addLayout(add_field_layout);

    auto* add_field_layout2 = new QHBoxLayout;
    add_field_layout2->addWidget(new QLabel(QStringLiteral("Zorunlu:")));
    add_field_layout2->addWidget(_field_required_combo);
    add_field_layout2->addWidget(new QLabel(QStringLiteral("Seçenekler:")));
    add_field_layout2->addWidget(_field_options_input);
    add_field_layout2->addWidget(new QLabel(QStringLiteral("Sıra:")));
    add_field_layout2->addWidget(_field_order_spin);
    add_field_layout2->addWidget(_add_field_btn);
    add_field_layout2->addWidget(_remove_field_btn);
    fields_layout->addLayout(add_field_layout2);
    return fields_group;
}

void CategoryManagementDialog::_connect_signals() {
    connect(_category_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* previous) {
                // Also runs while the list is being rebuilt: it reports its own errors.
                guard_slot(this, QStringLiteral("Kategori yüklenemedi:"),
                           [&] { _on_category_selected(current, previous); });
            });
    // The lambdas drop the "checked" argument of clicked(), which the handlers do not take.
    connect(_add_cat_btn, &QPushButton::clicked, this, [this] { _on_add_category(); });
    connect(_delete_cat_btn, &QPushButton::clicked, this, [this] { _on_delete_category(); });
    connect(_add_field_btn, &QPushButton::clicked, this, [this] { _on_add_field(); });
    connect(_remove_field_btn, &QPushButton::clicked, this, [this] { _on_remove_field(); });
    connect(_save_btn, &QPushButton::clicked, this, [this] { _on_save(); });
    connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
    // These also fire when the form is filled or cleared by code, not just on typing. That does no
    // harm, because _on_data_changed merely works out the save button's state anew.
    connect(_name_input, &QLineEdit::textChanged, this, [this] { _on_data_changed(); });
    connect(_desc_input, &QTextEdit::textChanged, this, [this] { _on_data_changed(); });
}

// ---- the category list ----

void CategoryManagementDialog::_load_categories() {
    // Clearing drops the current item, which runs _on_category_selected with no item and empties
    // the form. It also deletes the list items, so a QListWidgetItem pointer taken before this
    // call must not be used after it.
    _category_list->clear();
    _db_session->get_session([&](db::Session& session) {
        CategoryService service(session, _current_user);
        for (const auto& category : service.get_all()) {
            auto* item = new QListWidgetItem(category.name);
            // The id travels with the row, so the handlers find the category by id and not by the
            // text shown, which may be out of date.
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(category.id));
            _category_list->addItem(item);
        }
    });
}

// Brings the buttons, the form and the state kept for saving in line with the new selection. The
// leftovers of the previous category are dropped before the database is read: if the read throws,
// its unshown entries cannot be merged into this category at the next save.
void CategoryManagementDialog::_on_category_selected(QListWidgetItem* current, QListWidgetItem*) {
    const bool may_write = _current_user.can_write();
    _delete_cat_btn->setEnabled(current != nullptr && may_write);
    _save_btn->setEnabled(current != nullptr && may_write);
    _show_stored_fields_state(false);
    _unshown_entries.clear();
    _enable_form(current != nullptr);
    // No selection, as when the list is being rebuilt: the form is emptied and nothing is read.
    if (!current) {
        _clear_form();
        return;
    }
    const std::int64_t category_id = current->data(Qt::UserRole).toLongLong();
    _db_session->get_session([&](db::Session& session) {
        CategoryService service(session, _current_user);
        const auto category = service.get_by_id(category_id);
        if (!category) return;
        _name_input->setText(category->name);
        _desc_input->setPlainText(category->description.value_or(QString()));
        // The stored list is split in two: what the table can show becomes rows, and the remaining
        // entries are kept with their index so that _get_schema_from_table can put them back.
        _load_fields(category->dynamic_schema);
        _unshown_entries = fl::unshown_entries(category->dynamic_schema);
        // Two separate reasons count as unreadable: the model reports the column itself as
        // unreadable, or the value was read but does not have the form of a field list.
        _show_stored_fields_state(category->unreadable_columns.contains(QStringLiteral("dynamic_schema")) ||
                                  !fl::readable(category->dynamic_schema));
    });
}

void CategoryManagementDialog::_enable_form(bool enabled) {
    // The writing buttons inside that a reader may not use stay disabled: they were disabled themselves.
    _info_group->setEnabled(enabled);
    _fields_group->setEnabled(enabled);
}

// Sets the flag and the visible warning together, so that the question _on_save asks matches what
// the user sees.
void CategoryManagementDialog::_show_stored_fields_state(bool unreadable) {
    _stored_fields_unreadable = unreadable;
    _stored_fields_label->setVisible(unreadable);
}

// The bool keeps a prompt left without an answer apart from an empty one: no value gives ("",
// false), an empty text gives ("", true).
std::pair<QString, bool> CategoryManagementDialog::_show_input_dialog(const QString& title, const QString& label) {
    const std::optional<QString> text = prompts::get_text(this, title, label);
    return {text.value_or(QString()), text.has_value()};
}

void CategoryManagementDialog::_on_add_category() {
    const auto [name, ok] = _show_input_dialog(QStringLiteral("Yeni Kategori"), QStringLiteral("Kategori adı:"));
    // A blank name is treated like a cancelled prompt, without a message.
    if (!ok || utils::is_blank(name)) return;
    // A name another window took between the service's check and the commit is refused by name.
    QString wanted;
    const bool created = guard_slot(this, QStringLiteral("Kategori eklenemedi:"), [&] {
        refuse_unique_as(NAME_TAKEN + name, [&] {
            // The name is taken from the created category and not from the prompt, because the
            // loop below looks for the row by exactly the text that _load_categories will show.
            wanted = _db_session->get_session(
                [&](db::Session& session) { return CategoryService(session, _current_user).create(name).name; });
        });
    });
    if (!created) return;
    // Kept out of the guarded block above because the category is already committed: an error
    // while reloading must not be reported as a failed addition.
    reload_after_commit(this, [&] {
        _load_categories();
        for (int i = 0; i < _category_list->count(); ++i) {
            if (_category_list->item(i)->text() == wanted) {
                // Making the row current runs _on_category_selected, which opens the new category
                // in the form for editing.
                _category_list->setCurrentRow(i);
                break;
            }
        }
    });
}

void CategoryManagementDialog::_on_delete_category() {
    QListWidgetItem* current = _category_list->currentItem();
    if (!current) return;
    // Id and name are copied before the question is asked, so the deletion does not depend on the
    // list item any more; the reload at the end deletes that item.
    const std::int64_t category_id = current->data(Qt::UserRole).toLongLong();
    const QString name = current->text();
    const auto answer = prompts::question(this, QStringLiteral("Kategori Sil"),
                                          QStringLiteral("'") + name +
                                              QStringLiteral("' kategorisini silmek istediğinizden emin misiniz?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    const bool deleted = guard_slot(this, QStringLiteral("Kategori silinemedi:"), [&] {
        _db_session->get_session([&](db::Session& session) {
            CategoryService service(session, _current_user);
            // A category that is already gone is no error: nothing is removed, and the reload
            // takes its row out of the list.
            if (const auto category = service.get_by_id(category_id)) service.remove(*category);
        });
    });
    if (!deleted) return;
    reload_after_commit(this, [&] {
        _load_categories();
        _clear_form();
    });
}

// ---- the field table ----

void CategoryManagementDialog::_load_fields(const std::optional<Json>& schema) {
    _fields_table->setRowCount(0);
    for (const Json& definition : fl::definitions(schema, /*log=*/true)) {
        // The options column shows values only: an option stored as an object appears by its
        // value, a plain one as its own text.
        QStringList options;
        for (const Json& element : fl::options_of(definition))
            options << (element.is_object() ? fl::value_text(fl::option_of(element).value) : fl::value_text(element));
        _add_field_row(fl::text_member(definition, "key"), fl::text_member(definition, "label"),
                       fl::text_member(definition, "type", QStringLiteral("text")), fl::required_of(definition),
                       options, field_table::editor_order(definition));
        // Relies on _add_field_row having put the new row last. The whole stored definition stays
        // on the key cell as JSON text, since the columns show just part of it. Rows added by hand
        // in _on_add_field do not get this data.
        _fields_table->item(_fields_table->rowCount() - 1, field_table::KEY)
            ->setData(field_table::LOADED_DEFINITION_ROLE, QString::fromStdString(definition.dump()));
    }
}

void CategoryManagementDialog::_add_field_row(const QString& key, const QString& label, const QString& field_type,
                                              bool required, const QStringList& options, int order) {
    field_table::add_row(_fields_table, key, label, field_type, required, options, order);
    // A row's editors follow the table in the Tab order, before the line that adds a field.
    widgets::chain_cell_widgets(_fields_table, {field_table::TYPE, field_table::REQUIRED, field_table::ORDER},
                                _field_key_input);
}

// Empties the visible widgets only. The kept entries and the unreadable flag are reset by
// _on_category_selected, not here.
void CategoryManagementDialog::_clear_form() {
    _name_input->clear();
    _desc_input->clear();
    _fields_table->setRowCount(0);
}

// Does not track whether anything differs from the stored category: saving is possible whenever a
// category is selected and the user may write, even with nothing changed.
void CategoryManagementDialog::_on_data_changed() {
    _save_btn->setEnabled(_category_list->currentItem() != nullptr && _current_user.can_write());
}

// Adds a row to the table and stores nothing; the field reaches the database with the next save.
// When a check fails, the inputs keep their text so that it can be corrected.
void CategoryManagementDialog::_on_add_field() {
    const QString key = _field_key_input->text().trimmed();
    QString label = _field_label_input->text().trimmed();
    if (key.isEmpty()) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Alan anahtarı zorunludur."));
        return;
    }
    // The label is optional: key "ram" with an empty label is shown as "ram".
    if (label.isEmpty()) label = key;
    for (int row = 0; row < _fields_table->rowCount(); ++row) {
        const QTableWidgetItem* cell = _fields_table->item(row, field_table::KEY);
        // The comparison is exact and case-sensitive, with the spaces around the new key already
        // trimmed. Cells in the table can still change afterwards, so the keys are checked again
        // at save.
        if (cell && cell->text() == key) {
            prompts::warning(this, QStringLiteral("Uyarı"),
                             QStringLiteral("'") + key + QStringLiteral("' anahtarı zaten mevcut."));
            return;
        }
    }
    // The type is the visible text of the combo box, so here that wording is itself the value
    // handed to the row.
    const QString type = _field_type_combo->currentText();
    const bool required = _field_required_combo->currentData().toBool();
    const QString options_text = _field_options_input->text().trimmed();
    const QStringList options = options_text.isEmpty() ? QStringList() : fl::split_options(options_text);
    _add_field_row(key, label, type, required, options, _field_order_spin->value());

    _field_key_input->clear();
    _field_label_input->clear();
    _field_options_input->clear();
    // Proposes the next place: after the third field has been added, the spin box is set to 4.
    _field_order_spin->setValue(_fields_table->rowCount() + 1);
    _on_data_changed();
}

void CategoryManagementDialog::_on_remove_field() {
    const QList<QTableWidgetItem*> selected = _fields_table->selectedItems();
    if (selected.isEmpty()) return;
    // Only the row of the first selected cell is removed. There is no question beforehand, because
    // the stored category stays as it is until it is saved.
    _fields_table->removeRow(selected.first()->row());
    _on_data_changed();
}

Json CategoryManagementDialog::_get_schema_from_table() const {
    Json fields = field_table::definitions(_fields_table);
    // Entries no row can show go back where they were, as far as the rows still reach.
    for (const auto& [index, entry] : _unshown_entries) {
        // The index is limited to the current length, since rows may have been removed. With
        // stored entries A, X, B and X not shown, the table gives A, B and X goes back in at 1. If
        // both rows were removed, min(1, 0) puts it at 0. Several entries need ascending index
        // order, as each insertion moves what follows.
        const std::size_t at = std::min(index, fields.size());
        fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    Json schema = Json::object();
    schema["fields"] = std::move(fields);
    return schema;
}

std::optional<QString> CategoryManagementDialog::_key_problem() const { return field_table::key_problem(_fields_table); }

// All checks and questions come before the unit of work, so no session is open while a message
// waits for an answer. Inside it the category is read again by id, because it may have changed or
// gone since it was selected. If saving fails, the form keeps what was typed for another try.
void CategoryManagementDialog::_on_save() {
    QListWidgetItem* current = _category_list->currentItem();
    if (!current) return;
    const QString name = _name_input->text().trimmed();
    if (utils::is_blank(name)) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Kategori adı zorunludur."));
        return;
    }
    // Two rows with one key would share one stored value, an empty key stores values under "".
    if (const auto problem = _key_problem()) {
        prompts::warning(this, QStringLiteral("Uyarı"), *problem);
        return;
    }
    // The table has no rows for what could not be read, so saving would replace it with what is
    // shown. "No" is the preselected answer, and anything but "Yes" leaves the stored value alone.
    if (_stored_fields_unreadable &&
        prompts::question(this, QStringLiteral("Uyarı"),
                          QStringLiteral("Kayıtlı alanlar okunamadı. Kaydederseniz bu alanlar silinir. Devam edilsin mi?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const std::int64_t category_id = current->data(Qt::UserRole).toLongLong();
    // An empty description is stored as no value rather than as an empty text;
    // _on_category_selected turns it back into an empty box.
    const QString description_text = _desc_input->toPlainText().trimmed();
    const std::optional<QString> description =
        description_text.isEmpty() ? std::nullopt : std::optional<QString>(description_text);
    Json schema = _get_schema_from_table();

    // The unit of work can succeed without saving anything, when the category no longer exists.
    // This flag tells that case from a real save.
    bool found = false;
    QString stored_name = name;
    // The service refuses a name that looks like another category's; one another window took
    // between that check and the commit is refused by name too.
    const bool saved = save_in_unit(
        this, *_db_session,
        [&](db::Session& session) {
            CategoryService service(session, _current_user);
            auto category = service.get_by_id(category_id);
            if (!category) return;
            found = true;
            // Members of the stored list beside "fields" are not the table's: they stay.
            if (category->dynamic_schema && category->dynamic_schema->is_object())
                for (auto it = category->dynamic_schema->begin(); it != category->dynamic_schema->end(); ++it)
                    if (it.key() != "fields") schema[it.key()] = it.value();
            // Name, description and field list go into one update, so they are stored together or
            // not at all.
            service.update(*category, services::FieldValues()
                                          .set("name", name)
                                          .set("description", description)
                                          .set("dynamic_schema", schema));
            stored_name = category->name;
        },
        NAME_TAKEN + name);
    if (!saved) return;
    if (!found) {
        // Saying "saved" here would be wrong: another window removed the category meanwhile.
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Kategori bulunamadı."));
        // The rebuilt list no longer offers the removed category, and losing the selection closes
        // the form.
        guard_slot(this, QStringLiteral("Kategoriler yüklenemedi:"), [&] { _load_categories(); });
        return;
    }
    // The stored list is now the table's: readable, and holding the entries no row shows.
    _show_stored_fields_state(false);
    // Only this row's text changes. The list is not reloaded, so the selection and the form stay
    // as they are and the item pointer is still valid.
    current->setText(stored_name);
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Kategori kaydedildi."));
}

}  // namespace varnolek::ui::dialogs
