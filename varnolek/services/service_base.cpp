/*
 * Turns JSON values into typed fields and back-checks them for the services' updates, prepares
 * user texts for storing and searching, and writes audit entries. The assign overloads are picked
 * by the field's C++ type through updatable(), and _update_fields then compares with same_value,
 * stores the row and calls _log_action. A value of the wrong type throws std::invalid_argument,
 * while a blank required text or a missing write right throws Refusal. Services must call the text
 * checks themselves, because _update_fields checks just the write right.
 */
#include "varnolek/services/service_base.h"

#include "varnolek/db/json_text.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/identifiers.h"

#include <stdexcept>

namespace varnolek::services {

namespace models = db::models;

namespace detail {

void wrong_field_value(const std::string& field, const Json& value) {
    throw std::invalid_argument("field '" + field + "' cannot hold the value " + db::json_dumps(value));
}

// A required text accepts no null. The type is tested before the target is touched, so a failure
// leaves the old value in place.
void assign(const std::string& field, QString& target, const Json& v) {
    if (!v.is_string()) wrong_field_value(field, v);
    target = QString::fromStdString(v.get<std::string>());
}

// Null clears the field, while "" is stored as an empty text; the two stay distinct.
void assign(const std::string& field, std::optional<QString>& target, const Json& v) {
    if (v.is_null()) {
        target.reset();
        return;
    }
    if (!v.is_string()) wrong_field_value(field, v);
    target = QString::fromStdString(v.get<std::string>());
}

// Fractional types are refused even when whole: 3 passes, 3.0 and true do not.
void assign(const std::string& field, std::int64_t& target, const Json& v) {
    if (!v.is_number_integer()) wrong_field_value(field, v);
    target = v.get<std::int64_t>();
}

void assign(const std::string& field, std::optional<std::int64_t>& target, const Json& v) {
    if (v.is_null()) {
        target.reset();
        return;
    }
    if (!v.is_number_integer()) wrong_field_value(field, v);
    target = v.get<std::int64_t>();
}

void assign(const std::string& field, bool& target, const Json& v) {
    if (!v.is_boolean()) wrong_field_value(field, v);
    target = v.get<bool>();
}

// Accepts JSON of whatever type, so it has no failure case and needs no field name.
void assign(const std::string&, std::optional<Json>& target, const Json& v) {
    if (v.is_null())
        target.reset();
    else
        target = v;
}

void bind_values(SQLite::Statement& q, const std::vector<SqlValue>& values) {
    // SQLite numbers its parameters from 1, so the first value goes to parameter 1.
    int index = 1;
    for (const auto& v : values) std::visit([&](const auto& x) { db::bind_value(q, index++, x); }, v);
}

bool same_value(const Json& a, const Json& b) {
    // JSON keeps true apart from 1 and "1" apart from 1; json_equal ignores the order of members.
    if (a.is_boolean() != b.is_boolean()) return false;
    return db::json_equal(a, b);
}

}  // namespace detail

QString trimmed(const QString& text) { return utils::stored_text(text).trimmed(); }

std::optional<QString> optional_trimmed(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString stored = utils::stored_text(*text);
    if (stored.isEmpty()) return std::nullopt;
    return stored.trimmed();
}

void require_text(const QString& text, const QString& sentence) {
    if (utils::is_blank(text)) throw Refusal(sentence);
}

// An absent or null field passes. A name set twice has both of its texts checked.
void require_text(const FieldValues& values, const char* name, const QString& sentence) {
    for (const auto& [field, value] : values.items())
        if (field == name && value.is_string()) require_text(QString::fromStdString(value.get<std::string>()), sentence);
}

QString search_text(const QString& query) {
    // A text never has more code points than UTF-16 units, so this short way out is exact.
    if (query.size() <= MAX_SEARCH_LENGTH) return query;
    // Counted in code points: a letter outside the basic plane is never split.
    qsizetype end = 0;
    // Sixty emoji are 120 units, yet the loop ends after 60 steps and keeps them all; 150 emoji
    // are cut at unit 200, after 100.
    for (int taken = 0; end < query.size() && taken < MAX_SEARCH_LENGTH; ++taken)
        end += query.at(end).isHighSurrogate() && end + 1 < query.size() && query.at(end + 1).isLowSurrogate() ? 2 : 1;
    return query.left(end);
}

QString like_pattern(const QString& query) { return QLatin1Char('%') + search_text(query) + QLatin1Char('%'); }

void ServiceBase::_require_write() const {
    if (_current_user && !_current_user->can_write()) throw Refusal(NO_WRITE_RIGHT);
}

void ServiceBase::_log_action(const QString& action, const QString& table_name, std::int64_t record_id,
                              const std::optional<Json>& old_value, const std::optional<Json>& new_value,
                              const std::optional<QString>& details) {
    models::AuditLog entry;
    // Without a signed-in user the entry keeps its default user_id.
    if (_current_user) entry.user_id = _current_user->id;
    entry.action = action;
    entry.table_name = table_name;
    entry.record_id = record_id;
    entry.old_value = old_value;
    entry.new_value = new_value;
    entry.details = details;
    _session.add(entry);
}

}  // namespace varnolek::services
