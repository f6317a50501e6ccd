/*
 * Runs a unit of work on one leased connection, taken on first use, with a transaction that is
 * reopened whenever SQLite reports none open. The state of that transaction is asked from SQLite
 * each time, not kept in a flag, so it stays right after SQLite ends one by itself. The insert
 * plans built here fix the column order that the add template relies on when it binds values and
 * reads results back.
 */
#include "varnolek/db/session.h"

#include "varnolek/db/schema.h"

#include <sqlite3.h>

namespace varnolek::db {

namespace detail {

InsertPlan build_insert_plan(const models::TableInfo& t, bool explicit_id) {
    using models::Fill;
    QStringList names, values, returning;
    InsertPlan plan;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto& c = t.columns[i];
        // With columns id (AutoId), barcode (bound) and created_at (DbClockInsert) and no explicit
        // id, the plan is INSERT (barcode, created_at) VALUES (?, CURRENT_TIMESTAMP) RETURNING id,
        // created_at, with bound = {1}. RETURNING must keep table order, since add reads it by
        // position.
        if (c.fill == Fill::AutoId) {
            returning << c.sql_name();
            if (!explicit_id) continue;
        }
        names << c.sql_name();
        if (c.fill == Fill::DbClockInsert || c.fill == Fill::DbClockEveryWrite) {
            values << QStringLiteral("CURRENT_TIMESTAMP");
            returning << c.sql_name();
            continue;
        }
        values << QStringLiteral("?");
        plan.bound.push_back(i);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(t.name, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    if (!returning.isEmpty()) sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
    plan.sql = sql.toStdString();
    plan.returns = !returning.isEmpty();
    return plan;
}

}  // namespace detail

Session::Session(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Session::~Session() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the pool closes a connection still inside a transaction.
    }
}

Connection& Session::connection() {
    if (!lease_) lease_ = engine_->connect();
    // Also after SQLite ended a transaction on its own after an error.
    if (sqlite3_get_autocommit(lease_->db().getHandle()) != 0) lease_->db().exec("BEGIN");
    return *lease_;
}

void Session::before_write() {
    if (!lease_) return;
    auto& db = lease_->db();
    // Only a pure read is ended: a transaction in the write state holds uncommitted changes, which
    // COMMIT would make durable too early.
    if (sqlite3_get_autocommit(db.getHandle()) == 0 && sqlite3_txn_state(db.getHandle(), nullptr) == SQLITE_TXN_READ) {
        db.exec("COMMIT");
        db.exec("BEGIN");
    }
}

void Session::begin_immediate() {
    if (!lease_) lease_ = engine_->connect();
    auto& db = lease_->db();
    if (sqlite3_get_autocommit(db.getHandle()) == 0) {
        if (sqlite3_txn_state(db.getHandle(), nullptr) == SQLITE_TXN_WRITE) return;
        db.exec("COMMIT");
    }
    // If this fails, no transaction is open, and the next connection() call begins an ordinary
    // one.
    db.exec("BEGIN IMMEDIATE");
}

SQLite::Database& Session::db() { return connection().db(); }

void Session::exec(const char* sql) { connection().db().exec(sql); }

void Session::commit() {
    finish(true);
    if (lease_) lease_->db().exec("BEGIN");
}

void Session::rollback() {
    finish(false);
    if (lease_) lease_->db().exec("BEGIN");
}

void Session::finish(bool commit) {
    if (!lease_) return;
    auto& db = lease_->db();
    // COMMIT and ROLLBACK are errors in SQLite without an open transaction, so a repeated finish
    // does nothing.
    if (sqlite3_get_autocommit(db.getHandle()) != 0) return;
    db.exec(commit ? "COMMIT" : "ROLLBACK");
}

void Session::close() {
    if (!lease_) return;
    try {
        finish(false);
    } catch (...) {
        lease_.release();
        throw;
    }
    lease_.release();
}

std::optional<models::Setting> Session::get_setting(const QString& key) { return get<models::Setting>(key); }

std::optional<QString> Session::setting(const QString& key) {
    auto row = get_setting(key);
    // An empty result means either no row or a row without a value; get_setting tells them apart.
    if (!row) return std::nullopt;
    return row->value;
}

void Session::set_setting(const QString& key, const std::optional<QString>& value) {
    auto row = get_setting(key);
    if (!row) {
        models::Setting fresh;
        fresh.key = key;
        fresh.value = value;
        add(fresh);
        return;
    }
    row->value = value;
    update(*row);
}

DatabaseSession::DatabaseSession(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

QStringList DatabaseSession::create_all() const { return db::create_all(*engine_); }

}  // namespace varnolek::db
