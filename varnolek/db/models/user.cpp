/*
 * Maps operator accounts to the users table and tells whether an account is locked at this moment.
 * The lock is worked out from the clock at each call, so it ends by itself without a write.
 */
#include "varnolek/db/models/user.h"

namespace varnolek::db::models {

bool User::is_locked() const {
    // No lock time means not locked. The end is exclusive: with locked_until at 10:00:00 the
    // account is open again at 10:00:00 exactly.
    if (!locked_until) return false;
    return utils::now() < *locked_until;
}

QString User::to_string() const {
    return QStringLiteral("<User(id=%1, username='%2', role='%3')>").arg(repr_id(id), username, role);
}

const Table<User>& User::table() {
    // Deleting a user first empties the references of its transactions (refused by NOT NULL when
    // there are any) and of its audit entries, which stay.
    static const Table<User> t = [] {
        // create_table_sql() writes no DEFAULT clause, so the starting values (reader, active,
        // zero failed attempts) come from the struct and not from the file.
        std::vector<Table<User>::Entry> cols{
            column("username", varchar(50), &User::username, true, Key::UniqueIndex),
            column("password_hash", TEXT, &User::password_hash, true),
            column("role", varchar(20), &User::role, true),
            column("full_name", varchar(100), &User::full_name, true),
            column("is_active", BOOLEAN, &User::is_active, true),
            column("last_login", DATETIME, &User::last_login, false),
            column("failed_attempts", INTEGER, &User::failed_attempts, true),
            column("locked_until", DATETIME, &User::locked_until, false),
            id_column<User>(),
        };
        for (auto& c : timestamp_columns<User>()) cols.push_back(std::move(c));
        return Table<User>(QStringLiteral("users"), std::move(cols),
                           {{QStringLiteral("transactions"), QStringLiteral("operator_user_id")},
                            {QStringLiteral("audit_log"), QStringLiteral("user_id")}});
    }();
    return t;
}

}  // namespace varnolek::db::models
