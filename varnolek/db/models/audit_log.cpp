/*
 * Maps the audit log's row struct to its table and gives a row a short text form for display.
 */
#include "varnolek/db/models/audit_log.h"

namespace varnolek::db::models {

QString AuditLog::to_string() const {
    // One arg call fills all three places in a single pass, so a "%3" inside action stays as it
    // is; a missing table name shows as None.
    return QStringLiteral("<AuditLog(id=%1, action='%2', table='%3')>").arg(repr_id(id), action, repr(table_name));
}

const Table<AuditLog>& AuditLog::table() {
    // Built at the first call and then shared, so the returned reference stays valid; id stands
    // last, at index 9.
    static const Table<AuditLog> t(
        QStringLiteral("audit_log"),
        {
            column("user_id", INTEGER, &AuditLog::user_id, false, Key::Index,
                   ForeignKey{QStringLiteral("users"), QStringLiteral("id")}),
            column("action", varchar(50), &AuditLog::action, true, Key::Index),
            column("table_name", varchar(100), &AuditLog::table_name, false),
            column("record_id", INTEGER, &AuditLog::record_id, false),
            column("old_value", JSON, &AuditLog::old_value, false),
            column("new_value", JSON, &AuditLog::new_value, false),
            column("timestamp", DATETIME, &AuditLog::timestamp, true, Key::Index, std::nullopt, Fill::LocalNowInsert),
            column("ip_address", varchar(45), &AuditLog::ip_address, false),
            column("details", TEXT, &AuditLog::details, false),
            id_column<AuditLog>(),
        });
    return t;
}

}  // namespace varnolek::db::models
