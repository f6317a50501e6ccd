// The inventory's central records: categories, items and their accessories, and item statuses.
#pragma once

#include "varnolek/db/models/base.h"
#include "varnolek/utils/clock.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace varnolek::db::models {

// Stored and compared by value in equipment.durum; listed in this order.
struct EquipmentStatus {
    static constexpr char AKTIF[] = "aktif";
    static constexpr char ARIZALI[] = "arizali";
    static constexpr char HURDA[] = "hurda";
    static constexpr char KAYIP[] = "kayip";
    static constexpr std::array<const char*, 4> values{AKTIF, ARIZALI, HURDA, KAYIP};
};

struct EquipmentCategory {
    std::int64_t id = 0;  // 0 until the row is written
    QString name;
    std::optional<QString> description;
    std::optional<nlohmann::ordered_json> dynamic_schema;  // an empty object when inserted without one
    std::optional<utils::LocalDateTime> created_at;
    std::optional<utils::LocalDateTime> updated_at;
    // The JSON columns whose stored text could not be read when the row was read: they hold no
    // value here, and a write leaves them as stored unless the caller sets them.
    QStringList unreadable_columns;

    // <EquipmentCategory(id=1, name='Tabanca')>
    QString to_string() const;

    static const Table<EquipmentCategory>& table();
};

struct Equipment {
    std::int64_t id = 0;  // 0 until the row is written
    QString barcode;
    std::int64_t category_id = 0;
    std::optional<QString> seri_no;
    std::optional<QString> marka;
    std::optional<QString> model;
    QString durum = QString::fromLatin1(EquipmentStatus::AKTIF);
    std::optional<QString> konum;
    std::optional<std::int64_t> assigned_personnel_id;  // the registered owner, not the holder
    std::optional<nlohmann::ordered_json> dynamic_fields;  // an empty object when inserted without one
    std::optional<utils::LocalDateTime> created_at;
    std::optional<utils::LocalDateTime> updated_at;
    // The JSON columns whose stored text could not be read when the row was read: they hold no
    // value here, and a write leaves them as stored unless the caller sets them.
    QStringList unreadable_columns;

    // marka and model (each only when non-empty) joined by a blank, else the barcode.
    QString display_name() const;
    // durum is exactly "aktif"; the transactions are not looked at.
    bool is_available() const { return durum == QLatin1String(EquipmentStatus::AKTIF); }
    // <Equipment(id=5, barcode='B1', durum='aktif')>
    QString to_string() const;

    static const Table<Equipment>& table();
};

struct EquipmentAccessory {
    std::int64_t id = 0;  // 0 until the row is written
    std::int64_t equipment_id = 0;
    QString name;
    std::optional<QString> serial_no;
    std::optional<QString> notes;
    std::optional<utils::LocalDateTime> created_at;
    std::optional<utils::LocalDateTime> updated_at;

    // <EquipmentAccessory(id=2, name='Şarjör')>
    QString to_string() const;

    static const Table<EquipmentAccessory>& table();
};

}  // namespace varnolek::db::models
