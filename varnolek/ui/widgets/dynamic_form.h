// The form built from a category's field list: one captioned editor per field, filled from an
// item's stored values, checked for required fields and read back for `dynamic_fields`.
//
//   DynamicFormWidget form(category.dynamic_schema, item.dynamic_fields, /*readonly=*/false);
//   if (auto [ok, message] = form.validate(); !ok) { prompts::warning(this, "Uyarı", message); return; }
//   item.dynamic_fields = form.get_values();
//
// Stored values by type: "text"/"textarea" a trimmed string (absent when empty), "number" an
// integer or a floating-point number, "date" "yyyy-MM-dd", "datetime" "yyyy-MM-dd HH:mm:ss",
// "select" the chosen option's value (absent on "-- Seçiniz --"), "multiselect" an array of the
// chosen values in option order, "checkbox" true or false. A type outside the eight gets a one-line
// editor that is shown and read like "text".
#pragma once

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLayout;
class QVBoxLayout;

namespace varnolek::ui::widgets {

class DynamicFormWidget : public QWidget {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    // No schema (or an empty one) shows "Dinamik alan tanımlı değil."; no values (or an empty map)
    // leaves every editor at its field's default or its initial state.
    explicit DynamicFormWidget(const std::optional<Json>& schema = std::nullopt,
                               const std::optional<Json>& values = std::nullopt, bool readonly = false,
                               QWidget* parent = nullptr);

    // Field key to stored value, for the fields of the list in force; fields that read as no value
    // have no member. Members follow the field list's array order.
    Json get_values() const;
    // Shows the values whose key has a field; editors whose key is missing or null keep their content.
    void set_values(const std::optional<Json>& values);
    // True and "" when every required field is filled; otherwise false and "'<label>' alanı
    // zorunludur." for the first empty one in the field list's array order.
    std::pair<bool, QString> validate() const;
    // Replaces the field list and rebuilds the form from the values last given.
    void set_schema(const std::optional<Json>& schema);

    // The editor of the field with this key (the last one when two fields share it), or nullptr.
    QWidget* field_widget(const QString& key) const { return _field_widgets.value(key, nullptr); }

Q_SIGNALS:
    // Any editor's content changed, by the user or by the form itself.
    void values_changed();

private:
    void _setup_ui();
    QWidget* _create_field_widget(const Json& field);
    void _set_widget_value(QWidget* widget, const std::optional<QString>& field_type, const Json& value);
    void _set_widget_readonly(QWidget* widget, const std::optional<QString>& field_type);
    Json _get_widget_value(QWidget* widget, const std::optional<QString>& field_type) const;
    void _clear_layout(QLayout* layout);

    Json _schema;
    Json _values;
    bool _readonly = false;
    QMap<QString, QWidget*> _field_widgets;
    QVBoxLayout* _layout = nullptr;
};

}  // namespace varnolek::ui::widgets
