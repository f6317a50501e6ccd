// The ledger of item movements: one issue or return of one item per row.
#pragma once

#include "varnolek/db/models/base.h"
#include "varnolek/utils/clock.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace varnolek::db::models {

// Stored and compared by value in transactions.type.
struct TransactionType {
    static constexpr char CIKIS[] = "CIKIS";  // issue to a person
    static constexpr char GIRIS[] = "GIRIS";  // return to the depot
    static constexpr std::array<const char*, 2> values{CIKIS, GIRIS};
};

// The current holder of an item is the latest transaction by timestamp, ties going to the higher
// id; the timestamp index and the fixed-width stored time make that order the text order.
struct Transaction {
    std::int64_t id = 0;  // 0 until the row is written
    std::int64_t equipment_id = 0;
    std::optional<std::int64_t> personnel_id;
    QString type;
    std::optional<utils::LocalDateTime> timestamp;  // the local time at insert when not given
    std::int64_t operator_user_id = 0;
    std::optional<QString> note;
    std::optional<QString> location;

    bool is_checkout() const { return type == QLatin1String(TransactionType::CIKIS); }
    bool is_checkin() const { return type == QLatin1String(TransactionType::GIRIS); }
    // <Transaction(id=12, type='CIKIS', equipment_id=5)>
    QString to_string() const;

    static const Table<Transaction>& table();
};

}  // namespace varnolek::db::models
