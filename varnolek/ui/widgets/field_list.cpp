/*
 * Reads field definitions out of loosely typed JSON and builds them again from the cells of an
 * editor table. definitions picks the usable entries and logs what problem finds wrong with them;
 * accessors such as text_member and order_of then replace a missing or wrong-kind member with a
 * fallback instead of throwing. values_equal, truthy and option_of interpret stored values and
 * options for the form's editors. editor_definition goes the other way and merges the table's
 * cells with the members the table does not show.
 */
#include "varnolek/ui/widgets/field_list.h"

#include "varnolek/utils/logger.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace varnolek::ui::field_list {

namespace {

// An explicit null counts as missing, so a definition with "label": null is not reported as a
// problem.
bool present(const Json& definition, const char* name) {
    const auto it = definition.find(name);
    return it != definition.end() && !it->is_null();
}

bool is_text_or_missing(const Json& definition, const char* name) {
    return !present(definition, name) || definition.at(name).is_string();
}

// The members the editor's table shows; everything else of a loaded definition is carried over.
const std::set<std::string>& editor_members() {
    static const std::set<std::string> members = {"key", "label", "type", "required", "order", "options"};
    return members;
}

}  // namespace

// Stops at the first member of a wrong kind, so a definition with several yields one reason. An
// empty result means nothing was found.
std::optional<QString> problem(const Json& definition) {
    if (!definition.is_object()) return QStringLiteral("not an object");
    for (const char* name : {"key", "label", "placeholder", "checkboxLabel"})
        if (!is_text_or_missing(definition, name)) return QStringLiteral("\"%1\" is not text").arg(QLatin1String(name));
    for (const char* name : {"required", "decimal"})
        if (present(definition, name) && !definition.at(name).is_boolean())
            return QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(name));
    for (const char* name : {"order", "min", "max"})
        if (present(definition, name) && !definition.at(name).is_number())
            return QStringLiteral("\"%1\" is not a number").arg(QLatin1String(name));
    for (const char* name : {"maxLength", "decimals"})
        if (present(definition, name) && !definition.at(name).is_number_integer())
            return QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(name));
    if (present(definition, "options")) {
        const Json& options = definition.at("options");
        if (!options.is_array()) return QStringLiteral("\"options\" is not an array");
        for (const Json& option : options)
            if (option.is_object() && !is_text_or_missing(option, "label"))
                return QStringLiteral("an option's \"label\" is not text");
    }
    return std::nullopt;
}

// No list at all is readable and simply has no fields, as is an object without "fields". Only a
// present value of the wrong shape gives false.
bool readable(const std::optional<Json>& schema) {
    if (!schema || schema->is_null()) return true;
    if (!schema->is_object()) return false;
    const auto fields = schema->find("fields");
    return fields == schema->end() || fields->is_null() || fields->is_array();
}

// A wrong-kind member does not cost the field its place; only entries that are not objects are
// skipped. The result keeps array order, and the logged index counts skipped entries too.
std::vector<Json> definitions(const std::optional<Json>& schema, bool log) {
    std::vector<Json> result;
    if (!schema || schema->is_null()) return result;
    if (!readable(schema)) {
        if (log) LOG_WARNING(QStringLiteral("Field list is not an object with a \"fields\" array; shown without fields"));
        return result;
    }
    const auto fields = schema->find("fields");
    if (fields == schema->end() || fields->is_null()) return result;
    for (std::size_t i = 0; i < fields->size(); ++i) {
        const Json& definition = (*fields)[i];
        if (!definition.is_object()) {
            if (log) LOG_WARNING(QStringLiteral("Field definition %1 is not an object; not shown").arg(i));
            continue;
        }
        // The members of the wrong kind are read as missing by the accessors below.
        if (const auto why = problem(definition); why && log)
            LOG_WARNING(QStringLiteral("Field definition %1: %2; its default is used").arg(i).arg(*why));
        result.push_back(definition);
    }
    return result;
}

// The counterpart of definitions: the entries it skips, each with its array position. For an array
// of an object, 7 and another object it returns the one pair (1, 7).
std::vector<std::pair<std::size_t, Json>> unshown_entries(const std::optional<Json>& schema) {
    std::vector<std::pair<std::size_t, Json>> result;
    if (!schema || !schema->is_object() || !readable(schema)) return result;
    const auto fields = schema->find("fields");
    if (fields == schema->end() || !fields->is_array()) return result;
    for (std::size_t i = 0; i < fields->size(); ++i)
        if (!(*fields)[i].is_object()) result.emplace_back(i, (*fields)[i]);
    return result;
}

QString text_member(const Json& definition, const char* name, const QString& fallback) {
    const auto it = definition.find(name);
    if (it == definition.end() || !it->is_string()) return fallback;
    return QString::fromStdString(it->get<std::string>());
}

QString key_of(const Json& definition) { return text_member(definition, "key"); }

// The key is used only when the label is missing or not text.
QString label_of(const Json& definition) { return text_member(definition, "label", key_of(definition)); }

// A missing type means "text", but one that is present and not a string, null included, gives
// nullopt, so callers can tell the two apart.
std::optional<QString> type_of(const Json& definition) {
    const auto it = definition.find("type");
    if (it == definition.end()) return QStringLiteral("text");
    if (!it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool required_of(const Json& definition) {
    const auto it = definition.find("required");
    return it != definition.end() && it->is_boolean() && it->get<bool>();
}

// Read as a double, so an order of 1.5 sorts between 1 and 2.
double order_of(const Json& definition, double fallback) {
    const auto it = definition.find("order");
    if (it == definition.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

// Returns a copy, so a range-for directly over the call keeps its elements alive.
Json options_of(const Json& definition) {
    const auto it = definition.find("options");
    if (it == definition.end() || !it->is_array()) return Json::array();
    return *it;
}

// Strings count by length, not meaning: "0" and "false" are true, while the number 0 is false.
bool truthy(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
    }
}

// Equality by value, for matching stored values with options. Numbers compare across JSON's number
// kinds, so 2 equals 2.0, but kinds otherwise never mix: 5 and "5" differ.
bool values_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        // The parser makes a non-negative whole number unsigned, while one built from an int64 is
        // signed, so equal values can arrive in both forms. The sign is tested before the cast
        // because -1 would otherwise turn into the largest unsigned value.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const Json& u = a.is_number_unsigned() ? a : b;
            const Json& s = a.is_number_unsigned() ? b : a;
            return s.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!values_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // ordered_json's own == depends on member order, so members are looked up by key instead:
        // {"a":1,"b":2} equals {"b":2,"a":1}. As the sizes match, checking one direction is
        // enough.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !values_equal(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

// A string comes without quotes, anything else as its JSON text, such as true or [1,2].
QString value_text(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// {"label":"Red","value":3} shows "Red" and stores 3; a plain element such as "Red" is both the
// text and the value. An object without "value" stores an empty string.
Option option_of(const Json& element) {
    if (element.is_object()) {
        const auto value = element.find("value");
        return {text_member(element, "label"), value == element.end() ? Json(std::string()) : *value};
    }
    return {value_text(element), element};
}

std::vector<Json> sorted_for_form(std::vector<Json> definitions) {
    // The sort is stable, so fields with equal order, or with none, keep their array order.
    std::stable_sort(definitions.begin(), definitions.end(), [](const Json& a, const Json& b) {
        return order_of(a, FORM_DEFAULT_ORDER) < order_of(b, FORM_DEFAULT_ORDER);
    });
    return definitions;
}

// Pieces are trimmed and empty ones dropped: "a, b,,c " gives a, b and c.
QStringList split_options(const QString& text) {
    QStringList options;
    for (const QString& chunk : text.split(QLatin1Char(','))) {
        const QString trimmed = chunk.trimmed();
        if (!trimmed.isEmpty()) options << trimmed;
    }
    return options;
}

// Object options contribute their value, not their label: {"label":"Red","value":3} followed by
// "x" gives "3,x".
QString join_options(const Json& options) {
    QStringList texts;
    if (options.is_array())
        for (const Json& element : options)
            texts << (element.is_object() ? value_text(option_of(element).value) : value_text(element));
    return texts.join(QLatin1Char(','));
}

Json editor_definition(const QString& key, const QString& label, const QString& type, bool required, int order,
                       const QString& options_cell, const std::optional<Json>& loaded) {
    Json definition = Json::object();
    definition["key"] = key.toStdString();
    definition["label"] = label.toStdString();
    definition["type"] = type.toStdString();
    definition["required"] = required;
    definition["order"] = order;
    if (!options_cell.isEmpty()) {
        // The cell shows only values, so rebuilding from it would lose labels and turn numbers
        // into strings. If it still equals the text the loaded options produce, the original array
        // is kept: a lone {"label":"Red","value":3} survives as "3", while editing the cell to
        // "3,4" stores the strings "3" and "4".
        const bool unchanged = loaded && loaded->contains("options") && loaded->at("options").is_array() &&
                               options_cell == join_options(loaded->at("options"));
        if (unchanged) {
            definition["options"] = loaded->at("options");
        } else {
            Json options = Json::array();
            for (const QString& option : split_options(options_cell)) options.push_back(option.toStdString());
            definition["options"] = std::move(options);
        }
    }
    // Members the table does not show, such as "min" or "placeholder", are copied unchanged.
    // "options" is not among them, so emptying its cell really removes the options.
    if (loaded && loaded->is_object())
        for (auto it = loaded->begin(); it != loaded->end(); ++it)
            if (!editor_members().count(it.key())) definition[it.key()] = it.value();
    return definition;
}

}  // namespace varnolek::ui::field_list
