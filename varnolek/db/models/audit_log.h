// The audit log: who did what to which record, with the values before and after.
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

// The closed vocabulary of audit_log.action; each value is its own name.
struct AuditAction {
    static constexpr char LOGIN[] = "LOGIN";
    static constexpr char LOGIN_FAILED[] = "LOGIN_FAILED";
    static constexpr char LOGOUT[] = "LOGOUT";
    static constexpr char PASSWORD_CHANGE[] = "PASSWORD_CHANGE";
    static constexpr char CREATE[] = "CREATE";
    static constexpr char UPDATE[] = "UPDATE";
    static constexpr char DELETE[] = "DELETE";
    static constexpr char EXPORT[] = "EXPORT";
    static constexpr char BACKUP[] = "BACKUP";
    static constexpr char RESTORE[] = "RESTORE";
    static constexpr std::array<const char*, 10> values{LOGIN,  LOGIN_FAILED, LOGOUT, PASSWORD_CHANGE, CREATE,
                                                        UPDATE, DELETE,       EXPORT, BACKUP,          RESTORE};
};

struct AuditLog {
    std::int64_t id = 0;  // 0 until the row is written
    std::optional<std::int64_t> user_id;
    QString action;
    std::optional<QString> table_name;
    std::optional<std::int64_t> record_id;
    std::optional<nlohmann::ordered_json> old_value;  // no value is stored as the JSON text null
    std::optional<nlohmann::ordered_json> new_value;
    std::optional<utils::LocalDateTime> timestamp;  // the local time at insert when not given
    std::optional<QString> ip_address;
    std::optional<QString> details;
    // The JSON columns whose stored text could not be read when the row was read: they hold no
    // value here, and a write leaves them as stored unless the caller sets them.
    QStringList unreadable_columns;

    // <AuditLog(id=4, action='LOGIN', table='users')>
    QString to_string() const;

    static const Table<AuditLog>& table();
};

}  // namespace varnolek::db::models
