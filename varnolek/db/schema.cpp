/*
 * Turns the models' table descriptions into SQL and creates whatever tables a database lacks.
 * create_all() walks all_tables() in order and runs create_table_sql() and then create_index_sql()
 * for each missing table. The schema check builds its reference database with the same two
 * functions, so a change in their output changes what it expects.
 */
#include "varnolek/db/schema.h"

#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace varnolek::db {

using models::Key;

const std::vector<const models::TableInfo*>& all_tables() {
    // The pointers stay valid because each table() returns a static object.
    static const std::vector<const models::TableInfo*> tables{
        &models::User::table(),      &models::Personnel::table(),          &models::EquipmentCategory::table(),
        &models::Equipment::table(), &models::EquipmentAccessory::table(), &models::Transaction::table(),
        &models::AuditLog::table(),  &models::Setting::table(),
    };
    return tables;
}

QString create_table_sql(const models::TableInfo& table) {
    QStringList lines;
    for (const auto& c : table.columns) {
        QString line = c.sql_name() + QLatin1Char(' ') + c.type;
        if (c.not_null) line += QStringLiteral(" NOT NULL");
        lines << line;
    }
    // SQLite's grammar wants the column definitions before the table constraints, hence the
    // separate loops. Each marked column gets its own PRIMARY KEY clause and SQLite refuses two,
    // so a table can mark one column at most.
    for (const auto& c : table.columns)
        if (c.key == Key::PrimaryKey) lines << QStringLiteral("PRIMARY KEY (%1)").arg(c.sql_name());
    for (const auto& c : table.columns) {
        if (c.foreign_key) {
            QString line = QStringLiteral("FOREIGN KEY(%1) REFERENCES %2 (%3)")
                               .arg(c.sql_name(), c.foreign_key->table, c.foreign_key->column);
            if (c.foreign_key->on_delete_cascade) line += QStringLiteral(" ON DELETE CASCADE");
            lines << line;
        }
        if (c.key == Key::UniqueConstraint) lines << QStringLiteral("UNIQUE (%1)").arg(c.sql_name());
    }
    return QStringLiteral("CREATE TABLE %1 (\n\t%2\n)").arg(table.name, lines.join(QStringLiteral(", \n\t")));
}

QStringList create_index_sql(const models::TableInfo& table) {
    QStringList out;
    for (const auto& c : table.columns) {
        if (c.key != Key::Index && c.key != Key::UniqueIndex) continue;
        out << QStringLiteral("CREATE %1INDEX ix_%2_%3 ON %2 (%4)")
                   .arg(c.key == Key::UniqueIndex ? QStringLiteral("UNIQUE ") : QString(), table.name, c.name,
                        c.sql_name());
    }
    return out;
}

QStringList create_all(Engine& engine) {
    // The lease must outlive db, which is a reference into it.
    auto lease = engine.connect();
    auto& db = lease->db();
    QStringList created;
    // If a statement throws before commit(), the destructor rolls back, so no table is left
    // without its indexes.
    SQLite::Transaction tx(db);
    for (const auto* table : all_tables()) {
        SQLite::Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        exists.bind(1, table->name.toStdString());
        // A file that lacks just the settings table gets that one, and the result is the single
        // name "settings".
        if (exists.executeStep()) continue;
        db.exec(create_table_sql(*table).toStdString());
        for (const auto& index : create_index_sql(*table)) db.exec(index.toStdString());
        created << table->name;
    }
    tx.commit();
    return created;
}

}  // namespace varnolek::db
