/*
 * Maps categories, items and accessories to their SQLite tables and gives each record a short text
 * form. Each table() builds its column list once, on the first call, and returns the same object
 * afterwards, which lets all_tables() keep its address. The types, keys and null rules given here
 * become the CREATE statements in schema.cpp, and schema_check.cpp compares a file with them.
 * Since create_all() leaves existing tables alone, a column changed here makes files created
 * earlier differ from the expected schema.
 */
#include "varnolek/db/models/equipment.h"

namespace varnolek::db::models {

QString EquipmentCategory::to_string() const {
    // The texts go in through one arg() call, which replaces the markers together: a name that
    // itself contains "%2" is printed as it is and not filled in again.
    return QStringLiteral("<EquipmentCategory(id=%1, name='%2')>").arg(repr_id(id), name);
}

const Table<EquipmentCategory>& EquipmentCategory::table() {
    // Deleting a category first empties its items' category_id, which NOT NULL refuses: a
    // category with items cannot be deleted.
    static const Table<EquipmentCategory> t = [] {
        // UniqueConstraint becomes a UNIQUE clause inside CREATE TABLE, while UniqueIndex, used
        // for the barcode below, becomes a separate CREATE UNIQUE INDEX. SQLite reports a
        // different origin for the two, so swapping them changes the schema description.
        std::vector<Table<EquipmentCategory>::Entry> cols{
            column("name", varchar(100), &EquipmentCategory::name, true, Key::UniqueConstraint),
            column("description", TEXT, &EquipmentCategory::description, false),
            column("dynamic_schema", JSON, &EquipmentCategory::dynamic_schema, false, Key::None, std::nullopt,
                   Fill::EmptyObject),
            id_column<EquipmentCategory>(),
        };
        for (auto& c : timestamp_columns<EquipmentCategory>()) cols.push_back(std::move(c));
        return Table<EquipmentCategory>(QStringLiteral("equipment_categories"), std::move(cols),
                                        {{QStringLiteral("equipment"), QStringLiteral("category_id")}});
    }();
    return t;
}

QString Equipment::display_name() const {
    QStringList parts;
    // Presence is tested before the value is read. Collecting the parts first avoids a stray
    // blank: marka "A" with an empty model gives "A", and both together give "A M1".
    if (marka && !marka->isEmpty()) parts << *marka;
    if (model && !model->isEmpty()) parts << *model;
    if (parts.isEmpty()) return barcode;
    return parts.join(QLatin1Char(' '));
}

QString Equipment::to_string() const {
    return QStringLiteral("<Equipment(id=%1, barcode='%2', durum='%3')>").arg(repr_id(id), barcode, durum);
}

const Table<Equipment>& Equipment::table() {
    // Deleting an item removes its accessories, and first empties its transactions' equipment_id,
    // which NOT NULL refuses: an item with transactions cannot be deleted.
    static const Table<Equipment> t = [] {
        // No CHECK clause is written for durum, so the file accepts texts outside EquipmentStatus.
        // The registered owner may be null, but a value must name an existing person while foreign
        // keys are enforced.
        std::vector<Table<Equipment>::Entry> cols{
            column("barcode", varchar(100), &Equipment::barcode, true, Key::UniqueIndex),
            column("category_id", INTEGER, &Equipment::category_id, true, Key::None,
                   ForeignKey{QStringLiteral("equipment_categories"), QStringLiteral("id")}),
            column("seri_no", varchar(100), &Equipment::seri_no, false),
            column("marka", varchar(100), &Equipment::marka, false),
            column("model", varchar(100), &Equipment::model, false),
            column("durum", varchar(20), &Equipment::durum, true),
            column("konum", varchar(200), &Equipment::konum, false),
            column("assigned_personnel_id", INTEGER, &Equipment::assigned_personnel_id, false, Key::None,
                   ForeignKey{QStringLiteral("personnel"), QStringLiteral("id")}),
            column("dynamic_fields", JSON, &Equipment::dynamic_fields, false, Key::None, std::nullopt, Fill::EmptyObject),
            id_column<Equipment>(),
        };
        for (auto& c : timestamp_columns<Equipment>()) cols.push_back(std::move(c));
        // The accessories need the explicit Delete action; the transactions entry leaves the
        // action at its default, which empties the reference.
        return Table<Equipment>(QStringLiteral("equipment"), std::move(cols),
                                {{QStringLiteral("equipment_accessories"), QStringLiteral("equipment_id"),
                                  Dependent::Action::Delete},
                                 {QStringLiteral("transactions"), QStringLiteral("equipment_id")}});
    }();
    return t;
}

QString EquipmentAccessory::to_string() const {
    return QStringLiteral("<EquipmentAccessory(id=%1, name='%2')>").arg(repr_id(id), name);
}

const Table<EquipmentAccessory>& EquipmentAccessory::table() {
    static const Table<EquipmentAccessory> t = [] {
        // The third foreign key value adds ON DELETE CASCADE, so SQLite can remove the accessories
        // by itself when foreign keys are enforced.
        std::vector<Table<EquipmentAccessory>::Entry> cols{
            column("equipment_id", INTEGER, &EquipmentAccessory::equipment_id, true, Key::None,
                   ForeignKey{QStringLiteral("equipment"), QStringLiteral("id"), true}),
            column("name", varchar(100), &EquipmentAccessory::name, true),
            column("serial_no", varchar(100), &EquipmentAccessory::serial_no, false),
            column("notes", TEXT, &EquipmentAccessory::notes, false),
            id_column<EquipmentAccessory>(),
        };
        for (auto& c : timestamp_columns<EquipmentAccessory>()) cols.push_back(std::move(c));
        return Table<EquipmentAccessory>(QStringLiteral("equipment_accessories"), std::move(cols));
    }();
    return t;
}

}  // namespace varnolek::db::models
