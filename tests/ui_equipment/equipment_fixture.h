// What the equipment screen tests share: a database with a signed-in administrator, two categories
// (one with a field list), answered prompts, a fixed clock, and readers of stored rows and tables.
#pragma once

#include "tests/support/screen_fixture.h"

namespace varnolek::testing {

using Json = nlohmann::ordered_json;

class EquipmentTest : public ScreenTest {
protected:
    // "Tabanca": a required text, a number and a select; "Telsiz" shares the select "renk" and adds
    // its own "frekans"; "Diğer" has no fields.
    db::models::EquipmentCategory tabanca = database.add_category(
        QStringLiteral("Tabanca"),
        Json{{"fields",
              {{{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"required", true}, {"order", 1}},
               {{"key", "sarjor"}, {"label", "Şarjör Kapasitesi"}, {"type", "number"}, {"order", 2}},
               {{"key", "renk"}, {"label", "Renk"}, {"type", "select"}, {"options", {"Siyah", "Haki"}}, {"order", 3}}}}});
    db::models::EquipmentCategory telsiz = database.add_category(
        QStringLiteral("Telsiz"),
        Json{{"fields",
              {{{"key", "frekans"}, {"label", "Frekans"}, {"type", "text"}, {"order", 1}},
               {{"key", "renk"}, {"label", "Renk"}, {"type", "select"}, {"options", {"Siyah", "Haki"}}, {"order", 2}}}}});
    db::models::EquipmentCategory diger = database.add_category(QStringLiteral("Diğer"));

    std::optional<db::models::Equipment> stored(std::int64_t id) {
        return database.session().get_session([&](db::Session& s) { return s.get<db::models::Equipment>(id); });
    }
    std::optional<db::models::Equipment> stored_by_barcode(const QString& barcode) {
        return database.session().get_session([&](db::Session& s) {
            return s.first<db::models::Equipment>(QStringLiteral("WHERE barcode = ?"), barcode);
        });
    }
    std::vector<db::models::EquipmentAccessory> accessories_of(std::int64_t id) {
        return database.session().get_session([&](db::Session& s) {
            return s.select<db::models::EquipmentAccessory>(QStringLiteral("WHERE equipment_id = ? ORDER BY name"), id);
        });
    }
    std::vector<db::models::AuditLog> audit(const QString& table) {
        return database.session().get_session([&](db::Session& s) {
            return s.select<db::models::AuditLog>(QStringLiteral("WHERE table_name = ? ORDER BY id"), table);
        });
    }
    std::int64_t item_count() { return database.raw_int("SELECT COUNT(*) FROM equipment"); }
};

}  // namespace varnolek::testing
