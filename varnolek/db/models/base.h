// What every table has in common: its one declared mapping (columns in order) that serves the
// table text, inserts, updates and selects, and model_to_dict.
#pragma once

#include "varnolek/db/binding.h"
#include "varnolek/utils/identifiers.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnolek::db::models {

// How a column gets a value the caller did not give.
enum class Fill {
    None,
    AutoId,             // the database assigns the row id at insert
    DbClockInsert,      // CURRENT_TIMESTAMP at insert (created_at)
    DbClockEveryWrite,  // CURRENT_TIMESTAMP at insert and at every update that changes the row (updated_at)
    LocalNowInsert,     // the local time at insert when none was given
    LocalNowEveryWrite, // the local time at insert and at every update that changes the row
    EmptyObject,        // an empty JSON object at insert when none was given
};

struct ForeignKey {
    QString table;
    QString column;
    bool on_delete_cascade = false;
};

// How a row's own key behaves in the table text.
enum class Key {
    None,
    PrimaryKey,        // table-level PRIMARY KEY (column)
    Index,             // CREATE INDEX ix_<table>_<column>
    UniqueIndex,       // CREATE UNIQUE INDEX ix_<table>_<column>
    UniqueConstraint,  // table-level UNIQUE (column)
};

struct ColumnInfo {
    QString name;
    QString type;  // declared type: VARCHAR(N), TEXT, INTEGER, BOOLEAN, DATETIME, JSON
    bool not_null = false;
    Key key = Key::None;
    std::optional<ForeignKey> foreign_key;
    Fill fill = Fill::None;

    // The name as written in SQL: an SQL keyword ("key") is quoted.
    QString sql_name() const;
};

// What deleting a row does first to the rows that refer to it, as the relationships declare.
struct Dependent {
    enum class Action { SetNull, Delete };
    QString table;
    QString column;
    Action action = Action::SetNull;
};

struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    std::vector<Dependent> dependents;  // in the order they are handled at a delete

    int primary_key_index() const;
    const ColumnInfo* column(const QString& name) const;
};

// Column kinds.
inline QString varchar(int n) { return QStringLiteral("VARCHAR(%1)").arg(n); }
inline constexpr char TEXT[] = "TEXT";
inline constexpr char INTEGER[] = "INTEGER";
inline constexpr char BOOLEAN[] = "BOOLEAN";
inline constexpr char DATETIME[] = "DATETIME";
inline constexpr char JSON[] = "JSON";

// Access to one column's field of a row struct.
template <class Row>
struct Accessor {
    std::function<void(SQLite::Statement&, int, const Row&)> bind;
    std::function<bool(const SQLite::Column&, Row&)> read;  // false: the stored text could not be read
    std::function<bool(const Row&, const Row&)> equal;
    std::function<nlohmann::ordered_json(const Row&)> to_json;
    std::function<void(Row&)> fill_default;  // set the program default when the field is empty
    std::function<void(Row&)> set_now;       // set the field to the local time now
    std::function<void(Row&)> compose;       // bring the field's texts into the stored form (utils::stored_text)
};

// A JSON value with every text and member name in the stored form (utils::stored_text: invisible
// characters removed, composed), members in their order.
nlohmann::ordered_json composed(const nlohmann::ordered_json& value);

namespace detail {
inline bool same(const QString& a, const QString& b) { return a == b; }
template <class T>
bool same(const T& a, const T& b) { return a == b; }
inline bool same(const std::optional<nlohmann::ordered_json>& a, const std::optional<nlohmann::ordered_json>& b) {
    const bool a_none = !a || a->is_null();
    const bool b_none = !b || b->is_null();
    if (a_none || b_none) return a_none == b_none;
    return json_equal(*a, *b);
}

inline nlohmann::ordered_json dict_value(const QString& v) { return v.toStdString(); }
inline nlohmann::ordered_json dict_value(bool v) { return v; }
inline nlohmann::ordered_json dict_value(std::int64_t v) { return v; }
inline nlohmann::ordered_json dict_value(int v) { return v; }
inline nlohmann::ordered_json dict_value(const utils::LocalDateTime& v) { return v.to_storage_string().toStdString(); }
inline nlohmann::ordered_json dict_value(const nlohmann::ordered_json& v) { return v; }
template <class T>
nlohmann::ordered_json dict_value(const std::optional<T>& v) {
    return v ? dict_value(*v) : nlohmann::ordered_json(nullptr);
}

inline void compose(QString& v) { v = utils::stored_text(v); }
inline void compose(std::optional<QString>& v) {
    if (v) *v = utils::stored_text(*v);
}
inline void compose(std::optional<nlohmann::ordered_json>& v) {
    if (v) *v = composed(*v);
}
}  // namespace detail

template <class Row, class T>
Accessor<Row> field(T Row::*member) {
    Accessor<Row> a;
    a.bind = [member](SQLite::Statement& s, int i, const Row& r) { bind_value(s, i, r.*member); };
    a.read = [member](const SQLite::Column& c, Row& r) { return read_checked(c, r.*member); };
    a.equal = [member](const Row& x, const Row& y) { return detail::same(x.*member, y.*member); };
    a.to_json = [member](const Row& r) { return detail::dict_value(r.*member); };
    if constexpr (std::is_same_v<T, std::optional<utils::LocalDateTime>>) {
        a.fill_default = [member](Row& r) {
            if (!(r.*member)) r.*member = utils::now();
        };
        a.set_now = [member](Row& r) { r.*member = utils::now(); };
    }
    if constexpr (std::is_same_v<T, std::optional<nlohmann::ordered_json>>) {
        a.fill_default = [member](Row& r) {
            if (!(r.*member)) r.*member = nlohmann::ordered_json::object();
        };
    }
    if constexpr (requires(T& v) { detail::compose(v); }) a.compose = [member](Row& r) { detail::compose(r.*member); };
    return a;
}

// The declared mapping of one table: its columns in table order, each with the field it maps.
template <class Row>
struct Table : TableInfo {
    struct Entry {
        ColumnInfo info;
        Accessor<Row> access;
    };
    Table(QString table_name, std::vector<Entry> entries, std::vector<Dependent> deps = {}) {
        name = std::move(table_name);
        dependents = std::move(deps);
        for (auto& e : entries) {
            columns.push_back(e.info);
            access.push_back(std::move(e.access));
        }
    }
    std::vector<Accessor<Row>> access;  // parallel to columns
};

// One column of a table's mapping.
template <class Row, class T>
typename Table<Row>::Entry column(const char* name, const QString& type, T Row::*member, bool not_null,
                                  Key key = Key::None, std::optional<ForeignKey> foreign_key = std::nullopt,
                                  Fill fill = Fill::None) {
    return {ColumnInfo{QString::fromLatin1(name), type, not_null, key, std::move(foreign_key), fill}, field(member)};
}

// A text column stored exactly as given, not composed: a file path must keep naming its file.
template <class Row>
typename Table<Row>::Entry verbatim(typename Table<Row>::Entry entry) {
    entry.access.compose = nullptr;
    return entry;
}

// The id column group: `id` INTEGER NOT NULL, the table's primary key, assigned by the database.
template <class Row>
typename Table<Row>::Entry id_column() {
    return column("id", INTEGER, &Row::id, true, Key::PrimaryKey, std::nullopt, Fill::AutoId);
}

// The time-stamp column group: `created_at`, `updated_at`, both filled by the database clock.
template <class Row>
std::vector<typename Table<Row>::Entry> timestamp_columns() {
    return {column("created_at", DATETIME, &Row::created_at, true, Key::None, std::nullopt, Fill::DbClockInsert),
            column("updated_at", DATETIME, &Row::updated_at, true, Key::None, std::nullopt, Fill::DbClockEveryWrite)};
}

// Every column of the row in table order (names in `exclude` left out), values as the row holds
// them: times as their 26-character text, no value as null.
template <class Row>
nlohmann::ordered_json model_to_dict(const Row& row, const QSet<QString>& exclude = {}) {
    const auto& table = Row::table();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (exclude.contains(table.columns[i].name)) continue;
        out[table.columns[i].name.toStdString()] = table.access[i].to_json(row);
    }
    return out;
}

// The text form of a value in a record's text form: "None" when missing.
inline QString repr(const QString& v) { return v; }
inline QString repr(std::int64_t v) { return QString::number(v); }
inline QString repr(const std::optional<QString>& v) { return v ? *v : QStringLiteral("None"); }
inline QString repr(const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : QStringLiteral("None"); }
// A row id of 0 is a row not yet written.
inline QString repr_id(std::int64_t id) { return id == 0 ? QStringLiteral("None") : QString::number(id); }

}  // namespace varnolek::db::models
