// Sign-in with lock-out and audit entries, and the account operations over one unit of work.
#pragma once

#include "varnolek/db/models/audit_log.h"
#include "varnolek/db/models/user.h"
#include "varnolek/utils/clock.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace varnolek::db {
class Session;
}

namespace varnolek::core {

// A refused sign-in or account operation; message() is the Turkish sentence the screens show.
class AuthenticationError : public std::runtime_error {
public:
    explicit AuthenticationError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// "Kullanıcı adı veya şifre hatalı." (sign-in) or "Mevcut şifre hatalı." (password change).
class InvalidCredentialsError : public AuthenticationError {
public:
    using AuthenticationError::AuthenticationError;
};

// "Hesap kilitli. <n> dakika sonra tekrar deneyin.", n the whole minutes left, never below 0.
class AccountLockedError : public AuthenticationError {
public:
    // The minutes are counted from the process clock now.
    explicit AccountLockedError(const utils::LocalDateTime& locked_until);
    // The minutes are counted from `now`, the reading that found the account locked.
    AccountLockedError(const utils::LocalDateTime& locked_until, const utils::LocalDateTime& now);

    utils::LocalDateTime locked_until;
};

// "Bu hesap devre dışı bırakılmış."
class AccountDisabledError : public AuthenticationError {
public:
    using AuthenticationError::AuthenticationError;
};

// Built for one unit of work from its session. Sign-in and password changes commit that session
// themselves, so their counters and audit entries outlast the caller's rollback.
class AuthService {
public:
    explicit AuthService(db::Session& session) : _session(session) {}

    // The signed-in user, or one of the errors above. Commits every write it makes (a locked
    // account writes nothing, except that a lock ending further ahead than one lock period from
    // now, set under a clock that stood ahead, is cut back to now plus the period); database and
    // hashing failures pass on unchanged.
    db::models::User authenticate(const QString& username, const QString& password);

    // Adds the user with a hash of the password and a "CREATE" entry; commits nothing. A taken
    // name fails with the database's uniqueness error.
    db::models::User create_user(const QString& username, const QString& password, const QString& full_name,
                                 const QString& role = QString::fromLatin1(db::models::UserRole::READER),
                                 const db::models::User* created_by = nullptr);

    // Stores a hash of the new password after checking the old one ("Mevcut şifre hatalı."),
    // writes "PASSWORD_CHANGE" and commits. `user` receives the new hash.
    bool change_password(db::models::User& user, const QString& old_password, const QString& new_password);

    // An administrator sets a new password and lifts any lock-out; commits. Refused with an
    // AuthenticationError when `admin_user` is no administrator.
    bool reset_password(db::models::User& user, const QString& new_password, const db::models::User& admin_user);

private:
    void _handle_failed_attempt(db::models::User& user, const utils::LocalDateTime& now);
    void _handle_successful_login(db::models::User& user, const utils::LocalDateTime& now);
    void _log_failed_login(const QString& username, std::optional<std::int64_t> user_id = std::nullopt);
    void _log_action(const QString& action, std::optional<std::int64_t> user_id = std::nullopt,
                     std::optional<QString> table_name = std::nullopt, std::optional<std::int64_t> record_id = std::nullopt,
                     std::optional<nlohmann::ordered_json> old_value = std::nullopt,
                     std::optional<nlohmann::ordered_json> new_value = std::nullopt,
                     std::optional<QString> details = std::nullopt);
    // The stored row of `user`; the caller's copy may be older than the table.
    db::models::User _stored(const db::models::User& user);

    db::Session& _session;
};

}  // namespace varnolek::core
