// Units of work over the engine: one connection and one transaction per block.
//
//   db::DatabaseSession database(db::create_db_engine(config.db_path()));
//   database.create_all();
//   const std::int64_t id = database.get_session([&](db::Session& s) {
//       models::Equipment item;
//       item.barcode = QStringLiteral("TAB-001");
//       item.category_id = category_id;
//       s.add(item);                              // written at once; item.id, durum, created_at filled
//       item.konum = QStringLiteral("Depo 2");
//       s.update(item);                           // writes konum and updated_at only
//       auto active = s.select<models::Equipment>("WHERE durum = ? ORDER BY barcode",
//                                                 models::EquipmentStatus::AKTIF);
//       SQLite::Statement q(s.db(), "SELECT " + db::column_list<models::Equipment>() +
//                                   ", equipment_categories.name FROM equipment JOIN equipment_categories"
//                                   " ON equipment_categories.id = equipment.category_id WHERE konum = ?");
//       db::bind_all(q, QStringLiteral("Depo 2"));  // hand-written joins: always bound parameters
//       while (q.executeStep()) {
//           auto row = db::read_row<models::Equipment>(q);
//           auto category_name = db::read_text(q.getColumn(db::column_count<models::Equipment>()));
//       }
//       s.set_setting(QStringLiteral("barcode_prefix"), QStringLiteral("VRN"));
//       return item.id;
//   });                                           // commits here; an exception rolls back and rethrows
#pragma once

#include "varnolek/db/binding.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/base.h"
#include "varnolek/db/models/setting.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnolek::db {

// One unit of work on one pooled connection. Every write runs at once inside the open
// transaction (so a flush has nothing to do); nothing is durable before commit.
class Session {
public:
    explicit Session(std::shared_ptr<Engine> engine);
    ~Session();  // rolls back what was not committed and gives the connection back; never commits
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The connection inside the open transaction, for hand-written queries with bound parameters.
    // The first call takes the connection from the pool and begins the transaction.
    SQLite::Database& db();
    bool has_connection() const { return static_cast<bool>(lease_); }

    // For a unit of work that decides on what it reads and then writes (an issue, a return): takes
    // the database's write lock now, so that nothing another connection commits can come between
    // what the unit of work reads next and what it writes. Opens the transaction with BEGIN
    // IMMEDIATE (a transaction that has only read so far is ended first); a transaction that has
    // written already holds the lock. Another writer is waited for up to the busy timeout, then
    // SQLite::Exception (SQLITE_BUSY, see is_database_locked); the session stays usable.
    void begin_immediate();

    // Commits what the unit of work holds; the session stays usable (a new transaction begins).
    void commit();
    // Discards everything not yet committed; the session stays usable.
    void rollback();
    void flush() {}
    // Rolls back anything not committed and gives the connection back.
    void close();

    // Inserts the row: brings its texts into the stored form (see compose_texts), fills the
    // program defaults into `row`, then the database's id and clock values. Returns the new id (the
    // row id for settings).
    template <class Row>
    std::int64_t add(Row& row);
    template <class Row>
    std::int64_t add(const Row& row) {
        Row copy = row;
        return add(copy);
    }

    // The row whose primary key equals `key`.
    template <class Row, class K>
    std::optional<Row> get(const K& key);

    // "SELECT <the table's columns> FROM <table> " + tail; `tail` holds joins, WHERE, ORDER BY and
    // LIMIT with "?" for every value, `params` the values in order.
    template <class Row, class... Args>
    std::vector<Row> select(const QString& tail = QString(), const Args&... params);
    // The first row of the same query (it adds the LIMIT itself, so `tail` holds none).
    template <class Row, class... Args>
    std::optional<Row> first(const QString& tail = QString(), const Args&... params);
    template <class Row, class... Args>
    std::int64_t count(const QString& tail = QString(), const Args&... params);

    // Brings the row's texts into the stored form (compose_texts), then writes the columns whose
    // values differ from the stored row, and then only, the time stamp (updated_at). Returns whether
    // anything was written; throws when the row is not stored.
    template <class Row>
    bool update(Row& row);

    // Deletes the row after handling the rows that refer to it (emptying their reference, or
    // deleting an item's accessories). All or nothing: a refused step leaves everything as it was.
    // Returns whether a row was deleted.
    template <class Row>
    bool remove(const Row& row);

    // Settings by key.
    std::optional<models::Setting> get_setting(const QString& key);
    std::optional<QString> setting(const QString& key);
    // Inserts the row, or updates its value (and updated_at) when the value differs.
    void set_setting(const QString& key, const std::optional<QString>& value);

    // Ends the transaction: commit or rollback. Used by DatabaseSession::get_session.
    void finish(bool commit);

private:
    Connection& connection();
    // Before the first write of a transaction that has only read so far: ends that read so the
    // write starts from what other units of work (a nested block, say) committed meanwhile;
    // an older read snapshot cannot be turned into a write.
    void before_write();
    SQLite::Statement& prepare(const std::string& sql) { return connection().cached(sql); }
    void exec(const char* sql);

    template <class Row>
    std::optional<Row> load_by_key(const Row& row);

    std::shared_ptr<Engine> engine_;
    Engine::Lease lease_;
};

// For hand-written joined queries: the table's columns qualified by its name, in table order
// ("equipment.barcode, equipment.category_id, ..."), and the record read back from the result
// columns that start at `first_column`.
template <class Row>
const std::string& column_list();
template <class Row>
Row read_row(SQLite::Statement& q, int first_column = 0);
template <class Row>
int column_count() {
    return static_cast<int>(Row::table().columns.size());
}
// Every text of the row in the form it is stored in (utils::stored_text), but for the columns kept
// verbatim.
// add and update do it themselves.
template <class Row>
void compose_texts(Row& row);

// A stored row other than `except_id` whose identifier in `column` (a column name of the code,
// never a value) has the same utils::identifier_key as `value`: the record `value` would look the
// same as. Rows stored before the rule are compared by their key too.
template <class Row>
std::optional<Row> identifier_twin(Session& session, const char* column, const QString& value, std::int64_t except_id = 0);

// The session manager of the run.
class DatabaseSession {
public:
    explicit DatabaseSession(std::shared_ptr<Engine> engine);

    Engine& engine() const { return *engine_; }
    const std::shared_ptr<Engine>& engine_ptr() const { return engine_; }

    // Runs `block(session)` as one unit of work and returns what it returns: commits when the block
    // returns (early returns too); when an exception leaves the block, or the commit fails, rolls
    // back and rethrows that same exception (an I/O error on a database whose file cannot be
    // written comes out as the read-only error it is: see rethrow_database_error); always gives
    // the connection back. A nested call is a unit of work of its own, on another connection.
    template <class F>
    auto get_session(F&& block) const -> std::invoke_result_t<F&, Session&>;

    // A session outside any block: its owner commits or rolls back, and closes it.
    std::unique_ptr<Session> create_session() const { return std::make_unique<Session>(engine_); }

    // Creates the missing tables with their indexes; existing tables stay as they are.
    QStringList create_all() const;

private:
    std::shared_ptr<Engine> engine_;
};

// ---- implementation ----

template <class Row>
void compose_texts(Row& row) {
    for (const auto& a : Row::table().access)
        if (a.compose) a.compose(row);
}

template <class Row>
const std::string& column_list() {
    static const std::string sql = [] {
        const auto& t = Row::table();
        QStringList cols;
        for (const auto& c : t.columns) cols << t.name + QLatin1Char('.') + c.sql_name();
        return cols.join(QStringLiteral(", ")).toStdString();
    }();
    return sql;
}

template <class Row>
Row read_row(SQLite::Statement& q, int first_column) {
    const auto& t = Row::table();
    Row row;
    std::vector<std::size_t> unreadable;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (!t.access[i].read(q.getColumn(first_column + static_cast<int>(i)), row)) unreadable.push_back(i);
    // Reported once the whole row is read, so that the line can name the row's id.
    for (const std::size_t i : unreadable) {
        std::int64_t id = 0;
        if constexpr (requires { row.id; }) id = row.id;
        log_unreadable_json(t.name, id, t.columns[i].name);
        if constexpr (requires { row.unreadable_columns; }) row.unreadable_columns << t.columns[i].name;
    }
    return row;
}

namespace detail {

struct InsertPlan;
InsertPlan build_insert_plan(const models::TableInfo& table, bool explicit_id);

template <class Row>
const std::string& select_prefix() {
    static const std::string sql = "SELECT " + column_list<Row>() + " FROM " + Row::table().name.toStdString();
    return sql;
}

inline std::string with_tail(const std::string& head, const QString& tail) {
    if (tail.isEmpty()) return head;
    return head + ' ' + tail.toStdString();
}

// Puts a statement back to its start however the scope is left.
struct ResetGuard {
    SQLite::Statement& q;
    ~ResetGuard() {
        try {
            q.reset();
        } catch (...) {
        }
    }
};

}  // namespace detail

namespace detail {

// The insert statement of a table, worked out once: the columns bound in order, the clock
// columns filled by the statement itself, and what comes back from the database.
struct InsertPlan {
    std::string sql;
    std::vector<std::size_t> bound;
    bool returns = false;
};

template <class Row>
const InsertPlan& insert_plan(bool explicit_id) {
    static const InsertPlan plans[2] = {build_insert_plan(Row::table(), false), build_insert_plan(Row::table(), true)};
    return plans[explicit_id ? 1 : 0];
}

}  // namespace detail

template <class Row>
std::int64_t Session::add(Row& row) {
    using models::Fill;
    const auto& t = Row::table();
    bool explicit_id = false;
    if constexpr (requires { row.id; }) explicit_id = row.id != 0;
    before_write();
    const auto& plan = detail::insert_plan<Row>(explicit_id);
    compose_texts(row);
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto f = t.columns[i].fill;
        if (f == Fill::LocalNowInsert || f == Fill::LocalNowEveryWrite || f == Fill::EmptyObject)
            t.access[i].fill_default(row);
    }

    auto& q = prepare(plan.sql);
    detail::ResetGuard guard{q};
    int index = 1;
    for (std::size_t i : plan.bound) t.access[i].bind(q, index++, row);
    if (!plan.returns) {
        q.exec();
        return db().getLastInsertRowid();
    }
    q.executeStep();
    int col = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto f = t.columns[i].fill;
        if (f == Fill::AutoId || f == Fill::DbClockInsert || f == Fill::DbClockEveryWrite)
            t.access[i].read(q.getColumn(col++), row);
    }
    if constexpr (requires { row.id; })
        return row.id;
    else
        return db().getLastInsertRowid();
}

template <class Row, class K>
std::optional<Row> Session::get(const K& key) {
    const auto& t = Row::table();
    const auto& pk = t.columns[static_cast<std::size_t>(t.primary_key_index())];
    return first<Row>(QStringLiteral("WHERE %1.%2 = ?").arg(t.name, pk.sql_name()), key);
}

template <class Row, class... Args>
std::vector<Row> Session::select(const QString& tail, const Args&... params) {
    auto& q = prepare(detail::with_tail(detail::select_prefix<Row>(), tail));
    detail::ResetGuard guard{q};
    bind_all(q, params...);
    std::vector<Row> rows;
    while (q.executeStep()) rows.push_back(read_row<Row>(q));
    return rows;
}

template <class Row, class... Args>
std::optional<Row> Session::first(const QString& tail, const Args&... params) {
    auto& q = prepare(detail::with_tail(detail::select_prefix<Row>(), tail) + " LIMIT 1");
    detail::ResetGuard guard{q};
    bind_all(q, params...);
    if (!q.executeStep()) return std::nullopt;
    return read_row<Row>(q);
}

template <class Row, class... Args>
std::int64_t Session::count(const QString& tail, const Args&... params) {
    const std::string head = "SELECT COUNT(*) FROM " + Row::table().name.toStdString();
    auto& q = prepare(detail::with_tail(head, tail));
    detail::ResetGuard guard{q};
    bind_all(q, params...);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

template <class Row>
std::optional<Row> Session::load_by_key(const Row& row) {
    const auto& t = Row::table();
    const auto p = static_cast<std::size_t>(t.primary_key_index());
    auto& q = prepare(detail::select_prefix<Row>() + " WHERE " + t.name.toStdString() + "." +
                      t.columns[p].sql_name().toStdString() + " = ?");
    detail::ResetGuard guard{q};
    t.access[p].bind(q, 1, row);
    if (!q.executeStep()) return std::nullopt;
    return read_row<Row>(q);
}

template <class Row>
bool Session::update(Row& row) {
    using models::Fill;
    const auto& t = Row::table();
    const auto p = static_cast<std::size_t>(t.primary_key_index());
    before_write();
    compose_texts(row);
    const std::optional<Row> stored = load_by_key(row);
    if (!stored) throw std::runtime_error("update of a row that is not stored in " + t.name.toStdString());

    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto f = t.columns[i].fill;
        if (i == p || f == Fill::DbClockInsert || f == Fill::DbClockEveryWrite) continue;
        if (!t.access[i].equal(row, *stored)) changed.push_back(i);
    }
    if (changed.empty()) return false;

    QStringList sets, returning;
    std::vector<std::size_t> bound;
    for (std::size_t i : changed) {
        sets << t.columns[i].sql_name() + QStringLiteral(" = ?");
        bound.push_back(i);
    }
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto& c = t.columns[i];
        if (c.fill == Fill::DbClockEveryWrite) {
            sets << c.sql_name() + QStringLiteral(" = CURRENT_TIMESTAMP");
            returning << c.sql_name();
        } else if (c.fill == Fill::LocalNowEveryWrite &&
                   std::find(changed.begin(), changed.end(), i) == changed.end()) {
            // Stamped here unless the caller set the time itself in this change.
            t.access[i].set_now(row);
            sets << c.sql_name() + QStringLiteral(" = ?");
            bound.push_back(i);
        }
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(t.name, sets.join(QStringLiteral(", ")), t.columns[p].sql_name());
    if (!returning.isEmpty()) sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));

    auto& q = prepare(sql.toStdString());
    detail::ResetGuard guard{q};
    int index = 1;
    for (std::size_t i : bound) t.access[i].bind(q, index++, row);
    t.access[p].bind(q, index, row);
    if (returning.isEmpty()) {
        q.exec();
        return true;
    }
    q.executeStep();
    int col = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].fill == Fill::DbClockEveryWrite) t.access[i].read(q.getColumn(col++), row);
    return true;
}

template <class Row>
bool Session::remove(const Row& row) {
    const auto& t = Row::table();
    const auto p = static_cast<std::size_t>(t.primary_key_index());
    const QString key = t.columns[p].sql_name();
    before_write();
    exec("SAVEPOINT remove_row");
    try {
        for (const auto& dep : t.dependents) {
            const QString sql = dep.action == models::Dependent::Action::Delete
                                    ? QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(dep.table, dep.column)
                                    : QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?").arg(dep.table, dep.column);
            auto& q = prepare(sql.toStdString());
            detail::ResetGuard guard{q};
            t.access[p].bind(q, 1, row);
            q.exec();
        }
        auto& q = prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.name, key).toStdString());
        detail::ResetGuard guard{q};
        t.access[p].bind(q, 1, row);
        const bool deleted = q.exec() > 0;
        exec("RELEASE remove_row");
        return deleted;
    } catch (...) {
        // SQLite may already have ended the whole transaction; the first error is the one to report.
        try {
            lease_->db().exec("ROLLBACK TO remove_row");
            lease_->db().exec("RELEASE remove_row");
        } catch (...) {
        }
        throw;
    }
}

template <class Row>
std::optional<Row> identifier_twin(Session& session, const char* column, const QString& value, std::int64_t except_id) {
    const QString table = Row::table().name;
    return session.first<Row>(QStringLiteral("WHERE %1(%2.%3) = ? AND %2.id != ?")
                                  .arg(QLatin1String(IDENTIFIER_KEY), table, QLatin1String(column)),
                              utils::identifier_key(value), except_id);
}

template <class F>
auto DatabaseSession::get_session(F&& block) const -> std::invoke_result_t<F&, Session&> {
    using R = std::invoke_result_t<F&, Session&>;
    Session session(engine_);
    try {
        if constexpr (std::is_void_v<R>) {
            block(session);
            session.finish(true);
            session.close();
        } else {
            R result = block(session);
            session.finish(true);
            session.close();
            return result;
        }
    } catch (const SQLite::Exception& e) {
        session.finish(false);
        rethrow_database_error(e, engine_->path());
    } catch (...) {
        session.finish(false);
        throw;
    }
}

}  // namespace varnolek::db
