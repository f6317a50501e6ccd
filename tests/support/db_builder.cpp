/*
 * Builds databases with the program's own schema, either as a live file that a test fills row by
 * row or as the bytes of a finished file. The seeders copy their arguments into a model row and
 * pass it to add(), which stores it through the shared session and returns it. Rows that refer to
 * others take ids, so the row referred to is added first and its id passed on.
 */
#include "tests/support/db_builder.h"

#include "varnolek/db/schema.h"

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <QTemporaryDir>

namespace varnolek::testing {

using namespace db::models;

// Each initializer uses the member before it: the path comes from the data folder, the engine from
// the path, the session from the engine. The declaration order in the class must keep this; it
// also makes the folder the last of them to be destroyed.
TestDatabase::TestDatabase(bool create_tables)
    : path_(data_dir_.file(QStringLiteral("varnolek.db"))),
      engine_(db::create_db_engine(path_)),
      session_(engine_) {
    if (create_tables) session_.create_all();
}

User TestDatabase::add_user(const QString& username, const QString& role, const QString& full_name,
                            const QString& password_hash) {
    User u;
    u.username = username;
    u.role = role;
    u.full_name = full_name;
    u.password_hash = password_hash;
    return add(u);
}

Personnel TestDatabase::add_personnel(const QString& sicil_no, const QString& ad, const QString& soyad,
                                      const std::optional<QString>& rutbe, bool is_active) {
    Personnel p;
    p.sicil_no = sicil_no;
    p.ad = ad;
    p.soyad = soyad;
    p.rutbe = rutbe;
    p.is_active = is_active;
    return add(p);
}

EquipmentCategory TestDatabase::add_category(const QString& name, const std::optional<nlohmann::ordered_json>& schema) {
    EquipmentCategory c;
    c.name = name;
    c.dynamic_schema = schema;
    return add(c);
}

Equipment TestDatabase::add_item(const QString& barcode, std::int64_t category_id, const QString& durum,
                                 const std::optional<QString>& marka, const std::optional<QString>& model) {
    Equipment e;
    e.barcode = barcode;
    e.category_id = category_id;
    e.durum = durum;
    e.marka = marka;
    e.model = model;
    return add(e);
}

EquipmentAccessory TestDatabase::add_accessory(std::int64_t equipment_id, const QString& name) {
    EquipmentAccessory a;
    a.equipment_id = equipment_id;
    a.name = name;
    return add(a);
}

Transaction TestDatabase::add_transaction(std::int64_t equipment_id, std::optional<std::int64_t> personnel_id,
                                          const QString& type, const utils::LocalDateTime& timestamp,
                                          std::int64_t operator_user_id) {
    Transaction t;
    t.equipment_id = equipment_id;
    t.personnel_id = personnel_id;
    t.type = type;
    t.timestamp = timestamp;
    t.operator_user_id = operator_user_id;
    return add(t);
}

void create_program_schema(SQLite::Database& db) {
    for (const auto* table : db::all_tables()) {
        // The table comes before its indexes, since SQLite cannot index a table that does not
        // exist yet.
        db.exec(db::create_table_sql(*table).toStdString());
        for (const auto& index : db::create_index_sql(*table)) db.exec(index.toStdString());
    }
}

QByteArray program_database_bytes(const std::function<void(SQLite::Database&)>& change) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.db"));
    {
        // The connection lives only in this block, so the file is closed before its bytes are
        // read.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        create_program_schema(db);
        // An empty std::function would throw when called, so the default argument leaves just the
        // bare schema.
        if (change) change(db);
    }
    QFile file(path);
    // A file that cannot be opened gives an empty array, not a test failure.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace varnolek::testing
