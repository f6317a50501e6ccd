// The accounts of the people who operate the program, and their roles.
#pragma once

#include "varnolek/db/models/base.h"
#include "varnolek/utils/clock.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace varnolek::db::models {

// Stored and compared by value in users.role; nothing restricts the column to these.
struct UserRole {
    static constexpr char ADMIN[] = "admin";
    static constexpr char OPERATOR[] = "operator";
    static constexpr char READER[] = "reader";
    static constexpr std::array<const char*, 3> values{ADMIN, OPERATOR, READER};
};

struct User {
    std::int64_t id = 0;  // 0 until the row is written
    QString username;
    QString password_hash;
    QString role = QString::fromLatin1(UserRole::READER);
    QString full_name;
    bool is_active = true;
    std::optional<utils::LocalDateTime> last_login;
    std::int64_t failed_attempts = 0;
    std::optional<utils::LocalDateTime> locked_until;
    std::optional<utils::LocalDateTime> created_at;
    std::optional<utils::LocalDateTime> updated_at;

    bool is_admin() const { return role == QLatin1String(UserRole::ADMIN); }
    bool is_operator() const { return role == QLatin1String(UserRole::OPERATOR); }
    bool can_write() const { return is_admin() || is_operator(); }
    // True while the process clock is strictly before locked_until; changes nothing.
    bool is_locked() const;
    // <User(id=1, username='admin', role='admin')>
    QString to_string() const;

    static const Table<User>& table();
};

}  // namespace varnolek::db::models
