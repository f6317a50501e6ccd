// The category field list (`dynamic_schema`): reading its definitions with their defaults, and the
// definition the category editor writes back.
//
// A field list is {"fields": [definition, …]}. No value, null, {} and a missing or empty "fields"
// all mean "no fields". Readers find members by name; a member that is null counts as missing,
// except "type", where null is a type of its own that gets a one-line text input.
//
// A member of the wrong JSON kind (see `problem`) counts as missing and takes its default: the
// definition stays, with one warning line each time the list is read for display, so that a
// damaged stored list still gives a working form and editor and a save does not drop the field.
// An entry of "fields" that is not an object cannot be shown; the editor keeps it as it is.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace varnolek::ui::field_list {

using Json = nlohmann::ordered_json;

// The eight type names, in the order the editor offers them; compared exactly.
inline const QStringList TYPE_NAMES = {QStringLiteral("text"),   QStringLiteral("textarea"),
                                       QStringLiteral("number"), QStringLiteral("date"),
                                       QStringLiteral("datetime"), QStringLiteral("select"),
                                       QStringLiteral("multiselect"), QStringLiteral("checkbox")};

// The order a definition without "order" takes in the form.
inline constexpr double FORM_DEFAULT_ORDER = 999;

// What is wrong with `definition`, or no value when nothing is: not an object, or a member of the
// wrong kind ("key", "label", "placeholder", "checkboxLabel" not text; "required", "decimal" not a
// boolean; "order", "min", "max" not a number; "options" not an array; "maxLength", "decimals" not
// an integer; an option object whose "label" is not text).
std::optional<QString> problem(const Json& definition);

// Whether a stored field list can be read as one: no value, or an object whose "fields" is missing,
// null or an array. Anything else cannot be shown, and a save would replace it.
bool readable(const std::optional<Json>& schema);

// The definitions of a stored field list that are objects, in array order. A list that is not
// readable gives none; with `log`, each entry left out and each member of the wrong kind is
// reported in one warning line (never with its value).
std::vector<Json> definitions(const std::optional<Json>& schema, bool log);

// The entries of "fields" that are not objects, with their index in the array: nothing can show
// them, and the editor writes them back where they were.
std::vector<std::pair<std::size_t, Json>> unshown_entries(const std::optional<Json>& schema);

// A text member, `fallback` when missing, null or not text.
QString text_member(const Json& definition, const char* name, const QString& fallback = QString());
// "key", empty when missing.
QString key_of(const Json& definition);
// "label", the key when missing (an empty label stays empty).
QString label_of(const Json& definition);
// "type" exactly as stored when it is text: "text" when missing, no value when it is null or of
// another kind (both get a one-line input).
std::optional<QString> type_of(const Json& definition);
// Whether "required" is the boolean true (any other kind counts as missing: false).
bool required_of(const Json& definition);
// "order" as a number, `fallback` when missing or not a number.
double order_of(const Json& definition, double fallback);
// "options", empty when missing.
Json options_of(const Json& definition);

// Truth value: false for null, false, 0, "" and empty arrays and objects; true otherwise.
bool truthy(const Json& value);
// Equality of stored values: a string equals only the same string, numbers equal by value,
// a string never equals a number; lists and maps by content.
bool values_equal(const Json& a, const Json& b);
// The text a plain value shows: strings as they are, numbers in their usual decimal form,
// anything else as its JSON text.
QString value_text(const Json& value);

// One option of "select" or "multiselect": the text shown and the value stored.
struct Option {
    QString text;
    Json value;
};
Option option_of(const Json& element);

// The definitions in the order the form shows them: by "order" ascending (999 when missing),
// equal orders keeping array order.
std::vector<Json> sorted_for_form(std::vector<Json> definitions);

// The definition the category editor writes for one table row: "key", "label", "type", "required",
// "order", then "options" when the options cell is not empty (its comma-separated entries, see split_options).
// `loaded` is the definition the row was read from, if any: its members that the table does not
// show ("min", "max", "default", …) follow, so that a save keeps them, and while the options cell
// still shows what was loaded the loaded options are written unchanged (options that are not
// plain texts survive a save).
Json editor_definition(const QString& key, const QString& label, const QString& type, bool required, int order,
                       const QString& options_cell, const std::optional<Json>& loaded = std::nullopt);

// The options the editor reads from a comma-separated text: each entry trimmed, empty ones dropped.
QStringList split_options(const QString& text);
// The text the editor's options cell shows: the options' texts joined by ",".
QString join_options(const Json& options);

}  // namespace varnolek::ui::field_list
