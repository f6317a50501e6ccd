/*
 * Maps settings to a table keyed by the setting's own text, with no numeric id; NOT NULL is needed
 * because SQLite otherwise accepts null in a text primary key.
 */
#include "varnolek/db/models/setting.h"

namespace varnolek::db::models {

const Table<Setting>& Setting::table() {
    static const Table<Setting> t(
        QStringLiteral("settings"),
        {
            column("key", varchar(100), &Setting::key, true, Key::PrimaryKey),
            column("value", TEXT, &Setting::value, false),
            column("updated_at", DATETIME, &Setting::updated_at, true, Key::None, std::nullopt, Fill::LocalNowEveryWrite),
        });
    return t;
}

}  // namespace varnolek::db::models
