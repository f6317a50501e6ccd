// Values in and out of SQLite statements in their stored forms (bound parameters only).
#pragma once

#include "varnolek/db/json_text.h"
#include "varnolek/utils/clock.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace varnolek::db {

// Binding: texts as UTF-8, booleans as 0/1, local times as their 26-character text, JSON maps in
// the json.dumps form, no value as SQL NULL (except JSON: the text null).
inline void bind_value(SQLite::Statement& s, int index, const QString& v) { s.bind(index, v.toStdString()); }
inline void bind_value(SQLite::Statement& s, int index, const char* v) { s.bind(index, std::string(v)); }
inline void bind_value(SQLite::Statement& s, int index, const std::string& v) { s.bind(index, v); }
inline void bind_value(SQLite::Statement& s, int index, bool v) { s.bind(index, v ? 1 : 0); }
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void bind_value(SQLite::Statement& s, int index, T v) {
    s.bind(index, static_cast<std::int64_t>(v));
}
inline void bind_value(SQLite::Statement& s, int index, double v) { s.bind(index, v); }
inline void bind_value(SQLite::Statement& s, int index, const utils::LocalDateTime& v) {
    s.bind(index, v.to_storage_string().toStdString());
}
inline void bind_value(SQLite::Statement& s, int index, std::nullopt_t) { s.bind(index); }
inline void bind_value(SQLite::Statement& s, int index, const nlohmann::ordered_json& v) { s.bind(index, json_dumps(v)); }
inline void bind_value(SQLite::Statement& s, int index, const std::optional<nlohmann::ordered_json>& v) {
    s.bind(index, v ? json_dumps(*v) : std::string("null"));
}
template <class T>
void bind_value(SQLite::Statement& s, int index, const std::optional<T>& v) {
    if (v)
        bind_value(s, index, *v);
    else
        s.bind(index);
}

// Binds every parameter in order, starting at 1.
template <class... Args>
void bind_all(SQLite::Statement& s, const Args&... args) {
    int index = 1;
    (bind_value(s, index++, args), ...);
}

// Reading: a stored time in either form (19 or 26 characters); 0 is false, any other number true;
// SQL NULL and the JSON text null are no value.
//
// Every JSON column holds a map. A stored text that is not JSON, or JSON that is not an object,
// cannot be read: it gives no value, `readable` turns false and the caller reports it (see
// log_unreadable_json), so that no stored text, however damaged, stops a list or a page.
inline QString read_text(const SQLite::Column& c) {
    const char* text = c.getText();
    return QString::fromUtf8(text, c.getBytes());
}
inline std::optional<QString> read_optional_text(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return read_text(c);
}
inline std::int64_t read_int(const SQLite::Column& c) { return c.getInt64(); }
inline std::optional<std::int64_t> read_optional_int(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getInt64();
}
inline bool read_bool(const SQLite::Column& c) { return c.getInt64() != 0; }
std::optional<utils::LocalDateTime> read_datetime(const SQLite::Column& c);
std::optional<nlohmann::ordered_json> read_json(const SQLite::Column& c, bool& readable);
// The one warning line of a JSON column that could not be read: table, row id and column, never
// the stored text (it may hold anything).
void log_unreadable_json(const QString& table, std::int64_t row_id, const QString& column);

inline void read_value(const SQLite::Column& c, QString& v) { v = read_text(c); }
inline void read_value(const SQLite::Column& c, std::optional<QString>& v) { v = read_optional_text(c); }
inline void read_value(const SQLite::Column& c, std::int64_t& v) { v = read_int(c); }
inline void read_value(const SQLite::Column& c, std::optional<std::int64_t>& v) { v = read_optional_int(c); }
inline void read_value(const SQLite::Column& c, int& v) { v = c.getInt(); }
inline void read_value(const SQLite::Column& c, bool& v) { v = read_bool(c); }
inline void read_value(const SQLite::Column& c, std::optional<utils::LocalDateTime>& v) { v = read_datetime(c); }
// True unless the column could not be read (only JSON columns can fail).
template <class T>
bool read_checked(const SQLite::Column& c, T& v) {
    read_value(c, v);
    return true;
}
inline bool read_checked(const SQLite::Column& c, std::optional<nlohmann::ordered_json>& v) {
    bool readable = true;
    v = read_json(c, readable);
    return readable;
}

}  // namespace varnolek::db
