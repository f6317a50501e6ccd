// The schema of the database file, read back from SQLite itself, and the creation of missing tables.
#include "tests/support/db_builder.h"
#include "varnolek/db/schema.h"

#include <SQLiteCpp/Statement.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace varnolek::db {
namespace {

using testing::DatabaseTest;
using testing::TestDatabase;

struct Expected {
    const char* table;
    // "name TYPE [NOT NULL] [PK]" per column, in table order.
    QStringList columns;
    // "name unique|plain" per created index (SQLite's own automatic indexes left out).
    QStringList indexes;
    // "from -> table.to [CASCADE]".
    QStringList foreign_keys;
    // Such an index has a name generated by SQLite, so its presence is recorded instead of its
    // name.
    bool unique_constraint_index = false;  // an automatic index from a UNIQUE clause
};

// Each column becomes one line, such as "id INTEGER NOT NULL PK". A default adds the word DEFAULT,
// which no expected line contains, so a default slipping into the schema fails the comparison.
QStringList table_info(Session& s, const QString& table) {
    QStringList out;
    SQLite::Statement q(s.db(), "SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?) ORDER BY cid");
    q.bind(1, table.toStdString());
    while (q.executeStep()) {
        QString line = read_text(q.getColumn(0)) + QLatin1Char(' ') + read_text(q.getColumn(1));
        if (q.getColumn(2).getInt()) line += QStringLiteral(" NOT NULL");
        // pk is the column's place within the primary key, counted from 1, and 0 for columns
        // outside it.
        if (q.getColumn(3).getInt()) line += QStringLiteral(" PK");
        if (!q.getColumn(4).isNull()) line += QStringLiteral(" DEFAULT");
        out << line;
    }
    return out;
}

// The flag is set to true but not cleared here, so the caller must pass it in as false.
QStringList index_list(Session& s, const QString& table, bool* has_unique_constraint_index) {
    QStringList out;
    SQLite::Statement q(s.db(), "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name");
    q.bind(1, table.toStdString());
    while (q.executeStep()) {
        const QString origin = read_text(q.getColumn(2));
        // The origin tells how an index came about: "c" from CREATE INDEX, "u" from a UNIQUE
        // clause, "pk" from a primary key. The automatic index behind the text key of settings is
        // "pk", so it is neither listed nor flagged.
        if (origin == QLatin1String("u")) *has_unique_constraint_index = true;
        if (origin != QLatin1String("c")) continue;
        out << read_text(q.getColumn(0)) + (q.getColumn(1).getInt() ? QStringLiteral(" unique") : QStringLiteral(" plain"));
    }
    return out;
}

// SQLite numbers foreign keys from the last declared to the first, so descending ids give the
// order of declaration. For equipment, category_id has id 1 and assigned_personnel_id id 0, and
// the category comes out first.
QStringList foreign_key_list(Session& s, const QString& table) {
    QStringList out;
    SQLite::Statement q(s.db(), "SELECT \"from\", \"table\", \"to\", on_delete, on_update FROM pragma_foreign_key_list(?) ORDER BY id DESC");
    q.bind(1, table.toStdString());
    while (q.executeStep()) {
        QString line = QStringLiteral("%1 -> %2.%3").arg(read_text(q.getColumn(0)), read_text(q.getColumn(1)), read_text(q.getColumn(2)));
        // NO ACTION is what SQLite reports when no clause was written, so it is left out and just
        // a real action such as CASCADE appears.
        if (read_text(q.getColumn(3)) != QLatin1String("NO ACTION")) line += QLatin1Char(' ') + read_text(q.getColumn(3));
        if (read_text(q.getColumn(4)) != QLatin1String("NO ACTION")) line += QStringLiteral(" ON UPDATE");
        out << line;
    }
    return out;
}

// Besides the two timestamps this holds the id column. The three stand at the end of a table,
// after its own columns, so they are appended and not put in front.
const QStringList TIMESTAMPS{QStringLiteral("id INTEGER NOT NULL PK"), QStringLiteral("created_at DATETIME NOT NULL"),
                             QStringLiteral("updated_at DATETIME NOT NULL")};

// Column order matters here, because the lists are compared element by element. Index names must
// be in alphabetical order, as index_list sorts them. transactions and audit_log spell out their
// id because they lack the two timestamps, and settings has no id.
std::vector<Expected> expected_schema() {
    return {
        {"users",
         QStringList{"username VARCHAR(50) NOT NULL", "password_hash TEXT NOT NULL", "role VARCHAR(20) NOT NULL",
                     "full_name VARCHAR(100) NOT NULL", "is_active BOOLEAN NOT NULL", "last_login DATETIME",
                     "failed_attempts INTEGER NOT NULL", "locked_until DATETIME"} + TIMESTAMPS,
         {"ix_users_username unique"},
         {}},
        {"personnel",
         QStringList{"sicil_no VARCHAR(50) NOT NULL", "ad VARCHAR(50) NOT NULL", "soyad VARCHAR(50) NOT NULL",
                     "rutbe VARCHAR(50)", "birim VARCHAR(100)", "telefon VARCHAR(20)", "email VARCHAR(100)",
                     "photo_path TEXT", "dynamic_fields JSON", "is_active BOOLEAN NOT NULL"} + TIMESTAMPS,
         {"ix_personnel_sicil_no unique"},
         {}},
        {"equipment_categories",
         QStringList{"name VARCHAR(100) NOT NULL", "description TEXT", "dynamic_schema JSON"} + TIMESTAMPS,
         {},
         {},
         true},
        {"equipment",
         QStringList{"barcode VARCHAR(100) NOT NULL", "category_id INTEGER NOT NULL", "seri_no VARCHAR(100)",
                     "marka VARCHAR(100)", "model VARCHAR(100)", "durum VARCHAR(20) NOT NULL", "konum VARCHAR(200)",
                     "assigned_personnel_id INTEGER", "dynamic_fields JSON"} + TIMESTAMPS,
         {"ix_equipment_barcode unique"},
         {"category_id -> equipment_categories.id", "assigned_personnel_id -> personnel.id"}},
        {"equipment_accessories",
         QStringList{"equipment_id INTEGER NOT NULL", "name VARCHAR(100) NOT NULL", "serial_no VARCHAR(100)",
                     "notes TEXT"} + TIMESTAMPS,
         {},
         {"equipment_id -> equipment.id CASCADE"}},
        {"transactions",
         {"equipment_id INTEGER NOT NULL", "personnel_id INTEGER", "type VARCHAR(10) NOT NULL",
          "timestamp DATETIME NOT NULL", "operator_user_id INTEGER NOT NULL", "note TEXT", "location VARCHAR(200)",
          "id INTEGER NOT NULL PK"},
         {"ix_transactions_equipment_id plain", "ix_transactions_personnel_id plain", "ix_transactions_timestamp plain"},
         {"equipment_id -> equipment.id", "personnel_id -> personnel.id", "operator_user_id -> users.id"}},
        {"audit_log",
         {"user_id INTEGER", "action VARCHAR(50) NOT NULL", "table_name VARCHAR(100)", "record_id INTEGER",
          "old_value JSON", "new_value JSON", "timestamp DATETIME NOT NULL", "ip_address VARCHAR(45)", "details TEXT",
          "id INTEGER NOT NULL PK"},
         {"ix_audit_log_action plain", "ix_audit_log_timestamp plain", "ix_audit_log_user_id plain"},
         {"user_id -> users.id"}},
        {"settings", {"key VARCHAR(100) NOT NULL PK", "value TEXT", "updated_at DATETIME NOT NULL"}, {}, {}},
    };
}

class SchemaTest : public DatabaseTest {};

TEST_F(SchemaTest, EveryTableMatchesTheFileFormat) {
    database.session().get_session([](Session& s) {
        EXPECT_EQ(s.count<models::Setting>(), 0);
        SQLite::Statement names(s.db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
        names.executeStep();
        // The loop below looks just at the tables it knows; the total of 8 catches an extra one.
        EXPECT_EQ(names.getColumn(0).getInt(), 8);
        for (const auto& e : expected_schema()) {
            SCOPED_TRACE(e.table);
            const QString table = QString::fromLatin1(e.table);
            EXPECT_EQ(table_info(s, table), e.columns);
            // A fresh flag per table keeps the result for equipment_categories from leaking into
            // the next one.
            bool unique_constraint = false;
            EXPECT_EQ(index_list(s, table, &unique_constraint), e.indexes);
            EXPECT_EQ(unique_constraint, e.unique_constraint_index);
            EXPECT_EQ(foreign_key_list(s, table), e.foreign_keys);
        }
    });
}

TEST_F(SchemaTest, TableTextsKeepTheirConstraintsInOrderAndQuoteOnlyTheKeyword) {
    // SQLite keeps the CREATE statement as it was written, so wording, order and quotes can be
    // checked on it.
    const auto sql = [&](const char* table) {
        return *database.raw_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", table);
    };
    for (const char* table : {"users", "personnel", "equipment_categories", "equipment", "equipment_accessories",
                              "transactions", "audit_log", "settings"}) {
        SCOPED_TRACE(table);
        const QString text = sql(table);
        EXPECT_FALSE(text.contains(QStringLiteral("DEFAULT")));
        EXPECT_FALSE(text.contains(QStringLiteral("AUTOINCREMENT")));
        EXPECT_FALSE(text.contains(QStringLiteral("CHECK")));
        // In settings the word key is quoted twice, in the column definition and in the primary
        // key clause, which makes 4 quote characters. The other tables have none.
        EXPECT_EQ(text.count(QLatin1Char('"')), QLatin1String(table) == QLatin1String("settings") ? 4 : 0);
    }
    const QString equipment = sql("equipment");
    const auto pk = equipment.indexOf(QStringLiteral("PRIMARY KEY (id)"));
    const auto fk1 = equipment.indexOf(QStringLiteral("FOREIGN KEY(category_id) REFERENCES equipment_categories (id)"));
    const auto fk2 = equipment.indexOf(QStringLiteral("FOREIGN KEY(assigned_personnel_id) REFERENCES personnel (id)"));
    // indexOf gives -1 for a missing text, so this chain also fails when any of the three clauses
    // is absent.
    EXPECT_TRUE(pk > 0 && pk < fk1 && fk1 < fk2);
    EXPECT_TRUE(sql("equipment_categories").contains(QStringLiteral("UNIQUE (name)")));
    EXPECT_TRUE(sql("settings").contains(QStringLiteral("PRIMARY KEY (\"key\")")));
    EXPECT_EQ(database.raw_text("SELECT sql FROM sqlite_master WHERE name = 'ix_equipment_barcode'"),
              QStringLiteral("CREATE UNIQUE INDEX ix_equipment_barcode ON equipment (barcode)"));
}

TEST(CreateAll, OnACompleteFileChangesNothing) {
    TestDatabase database;
    // The snapshot joins type, name and text of every schema entry. Automatic indexes have a null
    // sql, and joining null to text gives null, which group_concat would skip; coalesce keeps them
    // in.
    const auto before = database.raw_text("SELECT group_concat(type || name || coalesce(sql, ''), '|') FROM sqlite_master");
    EXPECT_TRUE(database.session().create_all().isEmpty());
    EXPECT_EQ(database.raw_text("SELECT group_concat(type || name || coalesce(sql, ''), '|') FROM sqlite_master"), before);
}

// A table that exists by name is taken as it is, even with columns missing, and its indexes are
// not added either. Bringing it up to date is not the work of create_all.
TEST(CreateAll, LeavesAnOldShapedTableAndItsMissingIndexesAlone) {
    // With false the database starts without its tables, so the old users table can be put in
    // first.
    TestDatabase database(false);
    const char* old_users = "CREATE TABLE users (id INTEGER NOT NULL, username VARCHAR(30) NOT NULL, PRIMARY KEY (id))";
    database.session().get_session([&](Session& s) { s.db().exec(old_users); });

    const QStringList created = database.session().create_all();
    // Eight tables belong to the schema and one is already there, which leaves 7 to create.
    EXPECT_EQ(created.size(), 7);
    EXPECT_FALSE(created.contains(QStringLiteral("users")));
    EXPECT_EQ(database.raw_text("SELECT sql FROM sqlite_master WHERE name = 'users'"), QString::fromLatin1(old_users));
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_users_username'"), 0);
    // The indexes of tables created in this call are made along with them, in contrast to the one
    // for users above.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_transactions_timestamp'"), 1);
}

}  // namespace
}  // namespace varnolek::db
