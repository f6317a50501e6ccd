/*
 * Builds one editor widget per definition of a JSON field list and moves values between the stored
 * JSON and those editors. Creating, filling and reading each choose their branch by the field's
 * type, so the branches of _create_field_widget, _set_widget_value and _get_widget_value have to
 * agree on the widget class. The editors are found again through _field_widgets by field key, and
 * option values travel as JSON text in the item data. _setup_ui reads _schema and _values, so both
 * must be in place before it runs, in the constructor as in set_schema.
 */
#include "varnolek/ui/widgets/dynamic_form.h"

#include "varnolek/ui/text.h"
#include "varnolek/ui/widgets/calendar_keys.h"
#include "varnolek/ui/widgets/field_list.h"
#include "varnolek/utils/identifiers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace varnolek::ui::widgets {

namespace fl = field_list;
using Json = DynamicFormWidget::Json;

namespace {

// Qt's spin boxes start with a range of about 0 to 99, so a field without bounds needs these set
// explicitly.
constexpr double DEFAULT_MIN = -999999;
constexpr double DEFAULT_MAX = 999999;
constexpr int DEFAULT_MAX_LENGTH = 200;
constexpr int DEFAULT_DECIMALS = 2;

// The JSON text of an option's value, kept beside the readable item data so that any value
// (a number, a boolean, a string that looks like a number) comes back exactly as the list gives it.
constexpr int OPTION_JSON_ROLE = Qt::UserRole + 1;

// These formats both parse and write stored values, so what one form saves the next can show. The
// editors display other formats, and changing those does not touch the stored text.
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
const QString DATETIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// How a field's editor is handled: its type when it is one of the eight, else "text" (the
// one-line editor of an unknown type is shown and read like a text field).
QString handling(const std::optional<QString>& field_type) {
    if (field_type && fl::TYPE_NAMES.contains(*field_type)) return *field_type;
    return QStringLiteral("text");
}

// A missing, null or non-numeric member gives the fallback; an integer is accepted and widened to
// double.
double number_member(const Json& field, const char* name, double fallback) {
    const auto it = field.find(name);
    return it != field.end() && it->is_number() ? it->get<double>() : fallback;
}

// Only whole JSON numbers count: 12.0 is a floating-point number and gives the fallback. The
// result is never negative: -5 gives 0, and 3000000000 gives INT_MAX.
int int_member(const Json& field, const char* name, int fallback) {
    const auto it = field.find(name);
    if (it == field.end() || !it->is_number_integer()) return fallback;
    return static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, INT_MAX));
}

// The clamp is done on doubles because casting a double outside int's range is undefined. Halves
// round away from zero: 2.5 gives 3, -2.5 gives -3, and 1e12 gives INT_MAX.
int to_int_bound(double value) { return static_cast<int>(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX))); }

// Arrays and objects have no plain QVariant form here and become their JSON text; null becomes an
// invalid QVariant.
QVariant readable(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return QVariant::fromValue<qulonglong>(value.get<std::uint64_t>());
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::null: return {};
    default: return QString::fromStdString(value.dump());
    }
}

// The setter is passed in because a combo box stores item data by index, while a list item stores
// its own.
void set_option_data(const std::function<void(int, const QVariant&)>& set, const Json& value) {
    set(Qt::UserRole, readable(value));
    set(OPTION_JSON_ROLE, QString::fromStdString(value.dump()));
}

// An entry without stored data, such as "-- Seçiniz --", reads as null. The quotes in the stored
// text keep kinds apart: the string "5" is kept with its quotes and the number 5 without, so each
// parses back as what it was.
Json option_json(const QVariant& stored) {
    if (!stored.isValid()) return nullptr;
    return Json::parse(stored.toString().toStdString());
}

}  // namespace

// An absent, null or empty schema becomes one with an empty "fields" array, and values that are
// not an object become an empty object, so later code can look keys up without asking again.
DynamicFormWidget::DynamicFormWidget(const std::optional<Json>& schema, const std::optional<Json>& values,
                                     bool readonly, QWidget* parent)
    : QWidget(parent),
      _schema(schema && !schema->is_null() && !schema->empty() ? *schema : Json{{"fields", Json::array()}}),
      _values(values && values->is_object() && !values->empty() ? *values : Json::object()),
      _readonly(readonly) {
    _setup_ui();
}

void DynamicFormWidget::_setup_ui() {
    // A widget takes only one layout, so a rebuild after set_schema refills the emptied one
    // instead of creating another.
    if (!_layout) {
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(10);
    }
    // Only this call logs. The other methods read the same definitions again on each use and would
    // repeat every warning.
    const std::vector<Json> fields = fl::definitions(_schema, /*log=*/true);
    if (fields.empty()) {
        auto* hint = new QLabel(QStringLiteral("Dinamik alan tanımlı değil."));
        hint->setStyleSheet(QStringLiteral("color: #7f8c8d; font-style: italic;"));
        _layout->addWidget(hint);
        // _field_widgets is empty at this point, so get_values gives an empty object and validate
        // succeeds.
        return;
    }

    auto* form = new QFormLayout;
    form->setSpacing(10);
    for (const Json& field : fl::sorted_for_form(fields)) {
        const QString key = fl::key_of(field);
        const std::optional<QString> type = fl::type_of(field);
        const QString caption = fl::label_of(field) + (fl::required_of(field) ? QStringLiteral(" *:") : QStringLiteral(":"));

        QWidget* editor = _create_field_widget(field);
        _field_widgets.insert(key, editor);

        const std::string skey = key.toStdString();
        // A stored null counts as stored: _set_widget_value leaves the editor alone and the
        // default is not applied either. The default is used only when the key is missing from
        // _values.
        if (const auto stored = _values.find(skey); stored != _values.end()) {
            _set_widget_value(editor, type, *stored);
        } else if (const auto def = field.find("default"); def != field.end() && !def->is_null()) {
            _set_widget_value(editor, type, *def);
        }
        if (_readonly) _set_widget_readonly(editor, type);

        // Captions are stored names: shown as plain text, never as rich text, and with a buddy a
        // single "&" would become a shortcut mark and vanish.
        auto* label = new QLabel(escape_mnemonic(caption));
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    _layout->addLayout(form);
    _layout->addStretch();
}

// The change signal is connected here, before _setup_ui fills the editor, so a stored value or
// default that alters the editor emits values_changed. During construction nobody outside can be
// connected yet; during a rebuild by set_schema they can.
QWidget* DynamicFormWidget::_create_field_widget(const Json& field) {
    const std::optional<QString> type = fl::type_of(field);
    const QString placeholder = fl::text_member(field, "placeholder");

    // No type here means a "type" member that is not a string; a missing one already arrives as
    // "text".
    if (type == QLatin1String("text") || !type || !fl::TYPE_NAMES.contains(*type)) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        // Only a real "text" field gets the limit; an editor standing in for an unknown type keeps
        // QLineEdit's own. The limit also holds for text set by code: with 200, a value of 250
        // characters is shown as its first 200.
        if (type == QLatin1String("text")) edit->setMaxLength(int_member(field, "maxLength", DEFAULT_MAX_LENGTH));
        connect(edit, &QLineEdit::textChanged, this, &DynamicFormWidget::values_changed);
        return edit;
    }
    if (*type == QLatin1String("textarea")) {
        auto* edit = new QTextEdit;
        edit->setPlaceholderText(placeholder);
        edit->setMaximumHeight(100);
        edit->setAcceptRichText(false);
        // Otherwise Tab would insert a tab character and keyboard users could not leave the field
        // with it.
        edit->setTabChangesFocus(true);
        connect(edit, &QTextEdit::textChanged, this, &DynamicFormWidget::values_changed);
        return edit;
    }
    if (*type == QLatin1String("number")) {
        const double minimum = number_member(field, "min", DEFAULT_MIN);
        const double maximum = number_member(field, "max", DEFAULT_MAX);
        const auto decimal = field.find("decimal");
        // Whole numbers are the rule; only a boolean true selects the floating-point editor, and
        // with it the kind of number get_values returns.
        if (decimal != field.end() && decimal->is_boolean() && decimal->get<bool>()) {
            auto* spin = new QDoubleSpinBox;
            // The spin box rounds values to this precision, so with 2 decimals a stored 1.239 is
            // shown as 1.24 and also read back as 1.24.
            spin->setDecimals(int_member(field, "decimals", DEFAULT_DECIMALS));
            spin->setMinimum(minimum);
            spin->setMaximum(maximum);
            connect(spin, &QDoubleSpinBox::valueChanged, this, &DynamicFormWidget::values_changed);
            return spin;
        }
        auto* spin = new QSpinBox;
        // An integer editor takes whole bounds; a fractional bound is rounded to the nearest.
        spin->setMinimum(to_int_bound(minimum));
        spin->setMaximum(to_int_bound(maximum));
        // Connected after the bounds are set: a minimum of 5 moves the starting 0 to 5, and that
        // should not count as a change.
        connect(spin, &QSpinBox::valueChanged, this, &DynamicFormWidget::values_changed);
        return spin;
    }
    if (*type == QLatin1String("date")) {
        auto* edit = new QDateEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        open_calendar_by_keys(edit);
        connect(edit, &QDateEdit::dateChanged, this, &DynamicFormWidget::values_changed);
        return edit;
    }
    if (*type == QLatin1String("datetime")) {
        auto* edit = new QDateTimeEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        open_calendar_by_keys(edit);
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &DynamicFormWidget::values_changed);
        return edit;
    }
    if (*type == QLatin1String("select")) {
        auto* combo = new QComboBox;
        // This entry gets no item data and therefore reads as no value. _set_widget_value relies
        // on it being at index 0 and searches from 1.
        combo->addItem(QStringLiteral("-- Seçiniz --"));
        for (const Json& element : fl::options_of(field)) {
            const fl::Option option = fl::option_of(element);
            combo->addItem(option.text);
            const int index = combo->count() - 1;
            set_option_data([&](int role, const QVariant& data) { combo->setItemData(index, data, role); }, option.value);
        }
        // The first entry added to an empty combo box becomes current and emits this signal, so
        // the entries go in before the connection is made.
        connect(combo, &QComboBox::currentIndexChanged, this, &DynamicFormWidget::values_changed);
        return combo;
    }
    if (*type == QLatin1String("multiselect")) {
        auto* list = new QListWidget;
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->setMaximumHeight(120);
        for (const Json& element : fl::options_of(field)) {
            const fl::Option option = fl::option_of(element);
            auto* item = new QListWidgetItem(option.text);
            set_option_data([&](int role, const QVariant& data) { item->setData(role, data); }, option.value);
            list->addItem(item);
        }
        connect(list, &QListWidget::itemSelectionChanged, this, &DynamicFormWidget::values_changed);
        return list;
    }
    // Of the eight types only "checkbox" is left. A name added to TYPE_NAMES without a branch of
    // its own would also end here, while _set_widget_value would ignore it and _get_widget_value
    // would read it as null.
    auto* box = new QCheckBox(fl::text_member(field, "checkboxLabel"));
    connect(box, &QCheckBox::stateChanged, this, &DynamicFormWidget::values_changed);
    return box;
}

// Each branch checks the widget's class before using it, so an editor that does not match the type
// is left alone. Filling goes through the editors' ordinary setters and emits values_changed when
// the content changes.
void DynamicFormWidget::_set_widget_value(QWidget* widget, const std::optional<QString>& field_type, const Json& value) {
    if (value.is_null()) return;
    const QString kind = handling(field_type);

    if (kind == QLatin1String("text")) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(fl::value_text(value));
    } else if (kind == QLatin1String("textarea")) {
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) edit->setPlainText(fl::value_text(value));
    } else if (kind == QLatin1String("number")) {
        // Only numbers are shown; a text or a list left by a changed field type keeps the editor as it is.
        if (!value.is_number()) return;
        const double number = value.get<double>();
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
            spin->setValue(number);
        } else if (auto* ispin = qobject_cast<QSpinBox*>(widget)) {
            // Clamping to the editor's own range comes first, then rounding: with a maximum of
            // 100, 7.6 is shown as 8 and 5e9 as 100. The spin box keeps its minimum at or below
            // its maximum, as std::clamp requires.
            ispin->setValue(to_int_bound(std::clamp(number, double(ispin->minimum()), double(ispin->maximum()))));
        }
    } else if (kind == QLatin1String("date")) {
        if (qobject_cast<QDateEdit*>(widget) && value.is_string()) {
            // The text must match the whole format and name a real day: "2024-02-30", or a date
            // followed by a time, leaves the editor as it is.
            const QDate date = QDate::fromString(QString::fromStdString(value.get<std::string>()), DATE_FORMAT);
            if (date.isValid()) static_cast<QDateEdit*>(widget)->setDate(date);
        }
    } else if (kind == QLatin1String("datetime")) {
        auto* edit = qobject_cast<QDateTimeEdit*>(widget);
        // QDateEdit derives from QDateTimeEdit, so the cast alone would also accept a date-only
        // editor.
        if (edit && !qobject_cast<QDateEdit*>(widget) && value.is_string()) {
            const QDateTime when = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), DATETIME_FORMAT);
            if (when.isValid()) edit->setDateTime(when);
        }
    } else if (kind == QLatin1String("select")) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 1; i < combo->count(); ++i) {
                // The comparison is by JSON value, not by caption: a stored 2.0 finds the option
                // 2, but the string "2" does not. The first match wins, and without a match the
                // current choice stays.
                if (fl::values_equal(option_json(combo->itemData(i, OPTION_JSON_ROLE)), value)) {
                    combo->setCurrentIndex(i);
                    break;
                }
            }
        }
    } else if (kind == QLatin1String("multiselect")) {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // A lone value is treated as a list of one, so "red" selects the same items as
            // ["red"].
            const Json wanted = value.is_array() ? value : Json::array({value});
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                const Json option = option_json(item->data(OPTION_JSON_ROLE));
                const bool chosen = std::any_of(wanted.begin(), wanted.end(),
                                                [&](const Json& w) { return fl::values_equal(option, w); });
                // Set for unchosen items too, so the new value replaces the earlier selection
                // instead of adding to it.
                item->setSelected(chosen);
            }
        }
    } else if (kind == QLatin1String("checkbox")) {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(fl::truthy(value));
    }
}

void DynamicFormWidget::_set_widget_readonly(QWidget* widget, const std::optional<QString>&) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setReadOnly(true);
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        text->setReadOnly(true);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        // Spin boxes, date and date-time editors.
        spin->setReadOnly(true);
    } else if (widget) {
        // Combo boxes, lists and check boxes have no read-only mode. A disabled widget takes no
        // focus, so the focus policy below does not matter for them.
        widget->setEnabled(false);
        return;
    }
    // Read, not typed into: no Tab stop, though a click still selects the text.
    if (widget) widget->setFocusPolicy(Qt::ClickFocus);
}

// Null stands for "no value": get_values leaves the key out and validate treats the field as
// empty. An editor that does not match its type also reads as null.
Json DynamicFormWidget::_get_widget_value(QWidget* widget, const std::optional<QString>& field_type) const {
    const QString kind = handling(field_type);
    auto trimmed_text = [](const QString& text) -> Json {
        const QString t = text.trimmed();
        return t.isEmpty() ? Json(nullptr) : Json(t.toStdString());
    };

    if (kind == QLatin1String("text")) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return trimmed_text(edit->text());
    } else if (kind == QLatin1String("textarea")) {
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) return trimmed_text(edit->toPlainText());
    } else if (kind == QLatin1String("number")) {
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) return spin->value();
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) return static_cast<std::int64_t>(spin->value());
    } else if (kind == QLatin1String("date")) {
        if (auto* edit = qobject_cast<QDateEdit*>(widget)) return edit->date().toString(DATE_FORMAT).toStdString();
    } else if (kind == QLatin1String("datetime")) {
        auto* edit = qobject_cast<QDateTimeEdit*>(widget);
        if (edit && !qobject_cast<QDateEdit*>(widget)) return edit->dateTime().toString(DATETIME_FORMAT).toStdString();
    } else if (kind == QLatin1String("select")) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) return option_json(combo->currentData(OPTION_JSON_ROLE));
    } else if (kind == QLatin1String("multiselect")) {
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // With nothing selected this stays an empty array, not null, so get_values stores the
            // key with [] and validate has to test for empty arrays separately.
            Json chosen = Json::array();
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->isSelected()) chosen.push_back(option_json(list->item(i)->data(OPTION_JSON_ROLE)));
            return chosen;
        }
    } else if (kind == QLatin1String("checkbox")) {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->isChecked();
    }
    return nullptr;
}

Json DynamicFormWidget::get_values() const {
    Json values = Json::object();
    for (const Json& field : fl::definitions(_schema, /*log=*/false)) {
        const QString key = fl::key_of(field);
        QWidget* editor = _field_widgets.value(key, nullptr);
        if (!editor) continue;
        Json value = _get_widget_value(editor, fl::type_of(field));
        if (!value.is_null()) values[key.toStdString()] = std::move(value);
    }
    return values;
}

// The whole object is kept, including keys that have no field now, so a later set_schema can fill
// its new fields from it. Text typed by the user is never written to _values.
void DynamicFormWidget::set_values(const std::optional<Json>& values) {
    _values = values && values->is_object() ? *values : Json::object();
    for (const Json& field : fl::definitions(_schema, /*log=*/false)) {
        const QString key = fl::key_of(field);
        QWidget* editor = _field_widgets.value(key, nullptr);
        if (!editor) continue;
        const auto stored = _values.find(key.toStdString());
        if (stored != _values.end() && !stored->is_null()) _set_widget_value(editor, fl::type_of(field), *stored);
    }
}

std::pair<bool, QString> DynamicFormWidget::validate() const {
    for (const Json& field : fl::definitions(_schema, /*log=*/false)) {
        if (!fl::required_of(field)) continue;
        QWidget* editor = _field_widgets.value(fl::key_of(field), nullptr);
        if (!editor) continue;
        const Json value = _get_widget_value(editor, fl::type_of(field));
        // Spin boxes, date editors and check boxes read as a value in whatever state they are, so
        // a required field of these types passes, even with the box unchecked. Blank text has
        // already become null, but a select option may itself hold a blank string.
        const bool empty = value.is_null() ||
                           (value.is_string() && utils::is_blank(QString::fromStdString(value.get_ref<const std::string&>()))) ||
                           (value.is_array() && value.empty());
        if (empty) return {false, QStringLiteral("'") + fl::label_of(field) + QStringLiteral("' alanı zorunludur.")};
    }
    return {true, QString()};
}

// The map is cleared along with the rows because its pointers refer to editors about to be
// deleted. Without a schema the form shows only the hint.
void DynamicFormWidget::set_schema(const std::optional<Json>& schema) {
    _schema = schema ? *schema : Json::object();
    _field_widgets.clear();
    _clear_layout(_layout);
    _setup_ui();
}

void DynamicFormWidget::_clear_layout(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Taken out of sight at once: the old rows must not show beside the new ones until
            // the event loop deletes them.
            widget->hide();
            // Deletion waits for the event loop, so set_schema may be called from a handler of one
            // of these editors' signals without destroying the sender while it is still emitting.
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            _clear_layout(inner);
        }
        // takeAt hands the item over to the caller. For a widget this frees only the wrapper, for
        // a nested layout the layout itself, which the recursion has emptied by then.
        delete item;
    }
}

}  // namespace varnolek::ui::widgets
