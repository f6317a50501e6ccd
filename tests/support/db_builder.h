// A database file in a fresh data folder for one test, with seeders for the common records.
#pragma once

#include "tests/support/temp_data_dir.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace varnolek::testing {

// "varnolek.db" in a TempDataDir (VARNOLEK_DATA_DIR points at it), the tables created.
// Each seeder writes in a unit of work of its own and returns the stored row.
class TestDatabase {
public:
    explicit TestDatabase(bool create_tables = true);

    TempDataDir& data_dir() { return data_dir_; }
    QString path() const { return path_; }
    db::Engine& engine() { return *engine_; }
    const std::shared_ptr<db::Engine>& engine_ptr() { return engine_; }
    db::DatabaseSession& session() { return session_; }

    // Any record, as given (program defaults filled at insert).
    template <class Row>
    Row add(Row row) {
        session_.get_session([&](db::Session& s) { s.add(row); });
        return row;
    }

    db::models::User add_user(const QString& username,
                              const QString& role = QString::fromLatin1(db::models::UserRole::ADMIN),
                              const QString& full_name = QStringLiteral("Test Kullanıcı"),
                              const QString& password_hash = QStringLiteral("not-a-hash"));
    db::models::Personnel add_personnel(const QString& sicil_no, const QString& ad = QStringLiteral("Ali"),
                                        const QString& soyad = QStringLiteral("Yılmaz"),
                                        const std::optional<QString>& rutbe = std::nullopt, bool is_active = true);
    db::models::EquipmentCategory add_category(const QString& name,
                                               const std::optional<nlohmann::ordered_json>& dynamic_schema = std::nullopt);
    db::models::Equipment add_item(const QString& barcode, std::int64_t category_id,
                                   const QString& durum = QString::fromLatin1(db::models::EquipmentStatus::AKTIF),
                                   const std::optional<QString>& marka = std::nullopt,
                                   const std::optional<QString>& model = std::nullopt);
    db::models::EquipmentAccessory add_accessory(std::int64_t equipment_id, const QString& name);
    // An issue ("CIKIS") or return ("GIRIS") at an explicit local time.
    db::models::Transaction add_transaction(std::int64_t equipment_id, std::optional<std::int64_t> personnel_id,
                                            const QString& type, const utils::LocalDateTime& timestamp,
                                            std::int64_t operator_user_id);

    // The first column of the first row of a hand-written query, as stored text (no value for
    // SQL NULL or no row): for reading stored forms back raw.
    template <class... Args>
    std::optional<QString> raw_text(const char* sql, const Args&... params) {
        return session_.get_session([&](db::Session& s) -> std::optional<QString> {
            SQLite::Statement q(s.db(), sql);
            db::bind_all(q, params...);
            if (!q.executeStep()) return std::nullopt;
            return db::read_optional_text(q.getColumn(0));
        });
    }
    template <class... Args>
    std::int64_t raw_int(const char* sql, const Args&... params) {
        return session_.get_session([&](db::Session& s) {
            SQLite::Statement q(s.db(), sql);
            db::bind_all(q, params...);
            return q.executeStep() ? q.getColumn(0).getInt64() : std::int64_t{0};
        });
    }

private:
    TempDataDir data_dir_;
    QString path_;
    std::shared_ptr<db::Engine> engine_;
    db::DatabaseSession session_;
};

// The program's eight tables with their indexes, created in `db` as the program creates them.
void create_program_schema(SQLite::Database& db);
// The bytes of a database file with the program's schema, after `change` ran on it: the database
// member of a hand-made backup archive.
QByteArray program_database_bytes(const std::function<void(SQLite::Database&)>& change = {});

// A gtest fixture with its own database.
class DatabaseTest : public ::testing::Test {
protected:
    TestDatabase database;
};

}  // namespace varnolek::testing
