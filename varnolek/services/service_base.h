// The frame the inventory services share: the borrowed unit of work, the signed-in user, the
// write right, the audit writer, the field-by-field update and the joined-row readers.
#pragma once

#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/refusal.h"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace varnolek::services {

using Json = nlohmann::ordered_json;

// What a signed-in user whose role cannot write is told by every operation that changes data.
inline const QString NO_WRITE_RIGHT = QStringLiteral("Bu işlem için yetkiniz yok.");

// Named values for `update`, kept in the caller's order:
//   service.update(item, FieldValues().set("konum", QStringLiteral("Depo 2")).set("seri_no", std::nullopt));
// Texts, integers, booleans, no value (std::nullopt) and JSON values (field lists, field values).
class FieldValues {
public:
    FieldValues& set(const char* name, const QString& value) { return put(name, Json(value.toStdString())); }
    FieldValues& set(const char* name, const char* value) { return set(name, QString::fromUtf8(value)); }
    FieldValues& set(const char* name, const std::optional<QString>& value) {
        return put(name, value ? Json(value->toStdString()) : Json(nullptr));
    }
    FieldValues& set(const char* name, std::nullopt_t) { return put(name, Json(nullptr)); }
    FieldValues& set(const char* name, bool value) { return put(name, Json(value)); }
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    FieldValues& set(const char* name, T value) {
        return put(name, Json(static_cast<std::int64_t>(value)));
    }
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    FieldValues& set(const char* name, const std::optional<T>& value) {
        return put(name, value ? Json(static_cast<std::int64_t>(*value)) : Json(nullptr));
    }
    FieldValues& set(const char* name, const Json& value) { return put(name, value); }
    FieldValues& set(const char* name, const std::optional<Json>& value) {
        return put(name, value ? *value : Json(nullptr));
    }

    const std::vector<std::pair<std::string, Json>>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    FieldValues& put(const char* name, Json value) {
        items_.emplace_back(name, std::move(value));
        return *this;
    }
    std::vector<std::pair<std::string, Json>> items_;
};

// One field that `update` accepts: its current value as JSON and how a given value is stored.
template <class Row>
struct UpdatableField {
    std::string name;
    std::function<Json(const Row&)> get;
    std::function<void(Row&, const Json&)> set;
};

namespace detail {

// A value given to `update` that the field cannot hold (a text for a number, no value for a
// required text) is a programming error, not a refusal: it fails before the field is changed.
[[noreturn]] void wrong_field_value(const std::string& field, const Json& value);

inline Json to_json(const QString& v) { return v.toStdString(); }
inline Json to_json(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }
inline Json to_json(std::int64_t v) { return v; }
inline Json to_json(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json to_json(bool v) { return v; }
inline Json to_json(const std::optional<Json>& v) { return v ? *v : Json(nullptr); }

void assign(const std::string& field, QString& target, const Json& v);
void assign(const std::string& field, std::optional<QString>& target, const Json& v);
void assign(const std::string& field, std::int64_t& target, const Json& v);
void assign(const std::string& field, std::optional<std::int64_t>& target, const Json& v);
void assign(const std::string& field, bool& target, const Json& v);
void assign(const std::string& field, std::optional<Json>& target, const Json& v);

// Equality of `update`: exact and case-sensitive for texts, by value for numbers, by content for
// maps and lists (member order aside); a number never equals its text, no value never equals "".
bool same_value(const Json& a, const Json& b);

// The values of an update with the value of `name` passed through `check` (which may refuse),
// when it is a text; everything else as given, in the caller's order.
template <class Check>
FieldValues with_checked_text(const FieldValues& values, const char* name, Check check) {
    FieldValues out;
    for (const auto& [field, value] : values.items()) {
        if (field == name && value.is_string())
            out.set(field.c_str(), check(QString::fromStdString(value.template get<std::string>())));
        else
            out.set(field.c_str(), value);
    }
    return out;
}

// The values of a statement whose conditions depend on the arguments, bound in order.
using SqlValue = std::variant<std::int64_t, QString, utils::LocalDateTime>;
void bind_values(SQLite::Statement& q, const std::vector<SqlValue>& values);

// "alias.col1, alias.col2, …": every column of Row, in table order, for a joined SELECT.
template <class Row>
QString columns_of(const QString& alias) {
    QStringList cols;
    for (const auto& c : Row::table().columns) cols << alias + QLatin1Char('.') + c.sql_name();
    return cols.join(QStringLiteral(", "));
}

// The same for a LEFT JOIN: no value when the joined row is missing (its key is NULL).
template <class Row>
std::optional<Row> read_optional_row(SQLite::Statement& q, int first) {
    if (q.getColumn(first + Row::table().primary_key_index()).isNull()) return std::nullopt;
    return db::read_row<Row>(q, first);
}

}  // namespace detail

template <class Row, class T>
UpdatableField<Row> updatable(const char* name, T Row::*member) {
    return {name, [member](const Row& r) { return detail::to_json(r.*member); },
            [member, field = std::string(name)](Row& r, const Json& v) { detail::assign(field, r.*member, v); }};
}

// Trimming removes white space at both ends (any Unicode white space) and nothing else; it comes
// after the text has taken its stored form (utils::stored_text), so that a blank behind a
// direction mark is trimmed too.
QString trimmed(const QString& text);

// An optional text is stored trimmed when it is given and not empty, else as no value; emptiness
// is judged before trimming, so blanks only become the empty text (invisible characters alone,
// which the stored form drops, are no value).
std::optional<QString> optional_trimmed(const std::optional<QString>& text);

// Refuses a required text that shows nothing (utils::is_blank: only white space and invisible
// characters) with `sentence`, the one the dialogs show, whoever calls the service.
void require_text(const QString& text, const QString& sentence);
// The same for the field `name` of an update, when the update sets it to a text.
void require_text(const FieldValues& values, const char* name, const QString& sentence);

// The most characters a search takes: a search field holds no more, and a longer text from any
// caller is cut to this length (a longer pattern could exceed what SQLite's LIKE accepts).
inline constexpr int MAX_SEARCH_LENGTH = 100;

// The query cut to MAX_SEARCH_LENGTH code points.
QString search_text(const QString& query);

// "%" + query + "%", the query as passed (cut to MAX_SEARCH_LENGTH): "%" and "_" in it stay wild
// cards. Compared through db::SEARCH_FOLD on both sides.
QString like_pattern(const QString& query);

class ServiceBase {
public:
    ServiceBase(const ServiceBase&) = delete;
    ServiceBase& operator=(const ServiceBase&) = delete;

protected:
    ServiceBase(db::Session& session, std::optional<db::models::User> current_user)
        : _session(session), _current_user(std::move(current_user)) {}
    ~ServiceBase() = default;

    // Refuses with NO_WRITE_RIGHT when the service holds a user whose role cannot write. A service
    // built without a user (start-up seeding, tools) writes in full.
    void _require_write() const;

    // Adds one audit entry to the caller's unit of work; its time stamp is filled at insert.
    void _log_action(const QString& action, const QString& table_name, std::int64_t record_id,
                     const std::optional<Json>& old_value = std::nullopt,
                     const std::optional<Json>& new_value = std::nullopt,
                     const std::optional<QString>& details = std::nullopt);

    // Sets every accepted field whose value differs, writes the changed columns and one "UPDATE"
    // entry holding the changed fields only, in the caller's order. Names outside `accepted` are
    // passed over; nothing is trimmed or checked.
    template <class Row>
    Row& _update_fields(Row& row, const FieldValues& values, const QString& table_name,
                        const std::vector<UpdatableField<Row>>& accepted);

    db::Session& _session;
    std::optional<db::models::User> _current_user;
};

template <class Row>
Row& ServiceBase::_update_fields(Row& row, const FieldValues& values, const QString& table_name,
                                 const std::vector<UpdatableField<Row>>& accepted) {
    _require_write();
    Json old_values = Json::object();
    Json new_values = Json::object();
    Row changed = row;
    // Compared and recorded in the form the texts are stored in (utils::stored_text), so that a
    // text that only differs in its Unicode form or its invisible characters is no change.
    const auto stored_form = [](const UpdatableField<Row>& field, const Row& row, const Json* value) {
        Row probe = row;
        if (value) field.set(probe, *value);
        db::compose_texts(probe);
        return field.get(probe);
    };
    for (const auto& [name, given] : values.items()) {
        const UpdatableField<Row>* field = nullptr;
        for (const auto& f : accepted)
            if (f.name == name) field = &f;
        if (!field) continue;
        const Json current = field->get(changed);
        const Json value = stored_form(*field, changed, &given);
        if (detail::same_value(stored_form(*field, changed, nullptr), value)) continue;
        field->set(changed, value);
        // A field named twice keeps its first old value and its last new one.
        if (!old_values.contains(name)) old_values[name] = current;
        new_values[name] = value;
    }
    if (new_values.empty()) return row;
    _session.update(changed);
    row = std::move(changed);
    _log_action(QString::fromLatin1(db::models::AuditAction::UPDATE), table_name, row.id, old_values, new_values);
    return row;
}

}  // namespace varnolek::services
