// The program's persistent settings: one text value per key, with the time of its last change.
#pragma once

#include "varnolek/db/models/base.h"
#include "varnolek/utils/clock.h"

#include <QString>

#include <array>
#include <optional>

namespace varnolek::db::models {

// Names of settings keys. Truth values are stored as "true"/"false"; readers compare with "true".
// "barcode_prefix", "barcode_length", "barcode_include_date" and "auto_backup_on_exit" have no member.
struct SettingKeys {
    static constexpr char APP_INITIALIZED[] = "app_initialized";
    static constexpr char APP_VERSION[] = "app_version";
    static constexpr char DB_VERSION[] = "db_version";
    static constexpr char THEME[] = "theme";
    static constexpr char LANGUAGE[] = "language";
    static constexpr char LAST_BACKUP[] = "last_backup";
    static constexpr char AUTO_BACKUP_ENABLED[] = "auto_backup_enabled";
    static constexpr char AUTO_BACKUP_INTERVAL[] = "auto_backup_interval";
    static constexpr char ORG_NAME[] = "org_name";
    static constexpr char ORG_UNIT[] = "org_unit";
    static constexpr std::array<const char*, 10> values{APP_INITIALIZED,     APP_VERSION,         DB_VERSION, THEME,
                                                        LANGUAGE,            LAST_BACKUP,         AUTO_BACKUP_ENABLED,
                                                        AUTO_BACKUP_INTERVAL, ORG_NAME,           ORG_UNIT};
};

struct Setting {
    QString key;
    std::optional<QString> value;
    // The local time of the insert and of every update that changes the row.
    std::optional<utils::LocalDateTime> updated_at;

    // <Setting(key='org_name')>
    QString to_string() const { return QStringLiteral("<Setting(key='%1')>").arg(key); }

    static const Table<Setting>& table();
};

}  // namespace varnolek::db::models
