// The inventory services for equipment categories, equipment items and their accessories.
//
// Each service is built inside one unit of work from its session and the signed-in user, never
// commits, writes its audit entries into the same unit of work and refuses with a Refusal that
// carries one Turkish sentence. Records are written at once (there is no pending state), so a
// later query of the same unit of work sees them. `delete` is a C++ keyword: the operation that
// deletes a record is called `remove`.
#pragma once

#include "varnolek/services/service_base.h"

#include <QMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace varnolek::services {

// A barcode in the form it is stored in: invisible characters removed, upper-cased, trimmed.
QString normalize_barcode(const QString& barcode);
// Why a normalised barcode cannot be stored, as the Turkish sentence that says so, or none. A
// barcode holds 1 to CODE128_MAX_LENGTH characters of printable ASCII without the space (33 to
// 126): what the label's Code 128 draws and a scanner types back unchanged.
std::optional<QString> barcode_problem(const QString& barcode);

class CategoryService : public ServiceBase {
public:
    explicit CategoryService(db::Session& session, std::optional<db::models::User> current_user = std::nullopt)
        : ServiceBase(session, std::move(current_user)) {}

    // Every category by name in character-code order.
    std::vector<db::models::EquipmentCategory> get_all();
    std::optional<db::models::EquipmentCategory> get_by_id(std::int64_t category_id);
    // Exact name: letter case and blanks count.
    std::optional<db::models::EquipmentCategory> get_by_name(const QString& name);
    // The name is stored without invisible characters and trimmed; a field list left out or empty
    // becomes {"fields": []}. Refuses "Bu kategori adı zaten mevcut: " + the name as passed when
    // a category's name looks the same (utils::identifier_key: letter case, Unicode form,
    // invisible characters and surrounding blanks aside).
    db::models::EquipmentCategory create(const QString& name, const std::optional<QString>& description = std::nullopt,
                                         const std::optional<Json>& dynamic_schema = std::nullopt);
    // Accepts name, description, dynamic_schema. A new name loses its invisible characters and is
    // refused as create refuses it when another category's name looks the same.
    db::models::EquipmentCategory& update(db::models::EquipmentCategory& category, const FieldValues& values);
    // Refuses "Bu kategori silinemez: " + N + " adet ekipman bağlı." while items use it.
    void remove(const db::models::EquipmentCategory& category);
    std::int64_t get_count();
};

// The arguments of EquipmentService::create, by name:
//   service.create({.barcode = code, .category_id = id, .marka = QStringLiteral("Glock")});
struct NewEquipment {
    QString barcode{};
    std::int64_t category_id = 0;
    std::optional<QString> seri_no{};
    std::optional<QString> marka{};
    std::optional<QString> model{};
    QString durum = QString::fromLatin1(db::models::EquipmentStatus::AKTIF);
    std::optional<QString> konum{};
    std::optional<Json> dynamic_fields{};
};

// One row of the equipment list: the item with its category's name and its number of
// accessories, read in the same statement.
struct EquipmentRow {
    db::models::Equipment equipment;
    std::optional<QString> category_name;  // no value only when the category row is missing
    std::int64_t accessory_count = 0;
};

class EquipmentService : public ServiceBase {
public:
    explicit EquipmentService(db::Session& session, std::optional<db::models::User> current_user = std::nullopt)
        : ServiceBase(session, std::move(current_user)) {}

    // Filters apply only when given and not empty (a category id of 0, an empty status: none).
    // Lists are ordered by barcode in character-code order, without limit.
    std::vector<db::models::Equipment> get_all(std::optional<std::int64_t> category_id = std::nullopt,
                                               const std::optional<QString>& status = std::nullopt);
    std::optional<db::models::Equipment> get_by_id(std::int64_t equipment_id);
    // The stored barcode equals the argument exactly; the argument is not normalised.
    std::optional<db::models::Equipment> get_by_barcode(const QString& barcode);
    // Any of barcode, seri_no, marka, model, konum contains the query, A–Z case folded.
    std::vector<db::models::Equipment> search(const QString& query, std::optional<std::int64_t> category_id = std::nullopt,
                                              const std::optional<QString>& status = std::nullopt);
    // get_all and search with each item's category name and accessory count, for the list page.
    std::vector<EquipmentRow> get_all_rows(std::optional<std::int64_t> category_id = std::nullopt,
                                           const std::optional<QString>& status = std::nullopt);
    std::vector<EquipmentRow> search_rows(const QString& query, std::optional<std::int64_t> category_id = std::nullopt,
                                          const std::optional<QString>& status = std::nullopt);
    // The rows of search_rows (get_all_rows without a query), each handed to `visit` as it is read,
    // so that a long list need not be whole before its first rows are used.
    void visit_rows(const std::optional<QString>& query, std::optional<std::int64_t> category_id,
                    const std::optional<QString>& status, const std::function<void(EquipmentRow&&)>& visit);

    // The barcode is normalised (normalize_barcode); refuses what barcode_problem finds, then
    // "Bu barkod zaten kayıtlı: " + the barcode as passed when a stored barcode looks the same.
    // A category id that names no category fails with the database's foreign-key error.
    db::models::Equipment create(const NewEquipment& args);
    // Accepts barcode, category_id, seri_no, marka, model, durum, konum, assigned_personnel_id,
    // dynamic_fields; stores what it is given, but a new barcode, which is normalised and refused
    // as create refuses it (the stored barcode given back unchanged is kept as it is).
    db::models::Equipment& update(db::models::Equipment& equipment, const FieldValues& values);
    // Refuses an item that has any transaction; its accessories go with it.
    void remove(const db::models::Equipment& equipment);
    db::models::Equipment& change_status(db::models::Equipment& equipment, const QString& new_status);

    std::int64_t get_count(const std::optional<QString>& status = std::nullopt);
    // "aktif", "arizali", "hurda", "kayip" (their key order is also the enumeration's order),
    // each with its number of items, 0 included; other status texts are counted under no key.
    QMap<QString, std::int64_t> get_status_counts();

private:
    std::vector<EquipmentRow> rows(const std::optional<QString>& query, std::optional<std::int64_t> category_id,
                                   const std::optional<QString>& status);
};

class AccessoryService : public ServiceBase {
public:
    explicit AccessoryService(db::Session& session, std::optional<db::models::User> current_user = std::nullopt)
        : ServiceBase(session, std::move(current_user)) {}

    // The item's accessories by name; empty for an item without any or an unknown id.
    std::vector<db::models::EquipmentAccessory> get_by_equipment(std::int64_t equipment_id);
    // The name is trimmed, the serial number and note trimmed when given and not empty. An item id
    // that names no item fails with the database's foreign-key error.
    db::models::EquipmentAccessory add(std::int64_t equipment_id, const QString& name,
                                       const std::optional<QString>& serial_no = std::nullopt,
                                       const std::optional<QString>& notes = std::nullopt);
    // Accepts name, serial_no, notes.
    db::models::EquipmentAccessory& update(db::models::EquipmentAccessory& accessory, const FieldValues& values);
    void remove(const db::models::EquipmentAccessory& accessory);
};

}  // namespace varnolek::services
