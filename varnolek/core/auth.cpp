/*
 * Decides sign-ins and password changes against the stored users and records their outcome in the
 * audit log. authenticate() works through a fixed order of name, disabled account, lock and
 * password, and the first check that fails decides the error thrown. The private helpers change
 * the user and queue audit entries on the shared session, so a user's new state and its entry go
 * out in one commit. create_user() leaves that commit to its caller.
 */
#include "varnolek/core/auth.h"

#include "varnolek/constants.h"
#include "varnolek/core/crypto.h"
#include "varnolek/db/session.h"

#include <chrono>

namespace varnolek::core {

using db::models::AuditAction;
using db::models::AuditLog;
using db::models::User;
using db::models::UserRole;

namespace {

// Shared by the unknown name and the wrong password, so the text does not tell which of the two
// was wrong.
const QString& wrong_credentials() {
    static const QString text = QStringLiteral("Kullanıcı adı veya şifre hatalı.");
    return text;
}

QString lock_message(const utils::LocalDateTime& locked_until, const utils::LocalDateTime& now) {
    // Whole minutes, rounded down: 899 seconds left give 14, and 59 seconds give 0.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(locked_until - now).count();
    const long long minutes = left > 0 ? left / 60 : 0;
    return QStringLiteral("Hesap kilitli. %1 dakika sonra tekrar deneyin.").arg(minutes);
}

}  // namespace

AccountLockedError::AccountLockedError(const utils::LocalDateTime& until) : AccountLockedError(until, utils::now()) {}

AccountLockedError::AccountLockedError(const utils::LocalDateTime& until, const utils::LocalDateTime& now)
    : AuthenticationError(lock_message(until, now)), locked_until(until) {}

User AuthService::authenticate(const QString& username, const QString& password) {
    std::optional<User> found = _session.first<User>(QStringLiteral("WHERE username = ?"), username);
    if (!found) {
        // No account matched, so the entry carries the typed name and no user id. It is committed
        // before the throw, which would otherwise leave it to the caller's rollback.
        _log_failed_login(username);
        _session.commit();
        throw InvalidCredentialsError(wrong_credentials());
    }
    User& user = *found;
    // Checked before lock and password: a disabled account gets this answer whatever password was
    // typed, and its failure counter stays as it is.
    if (!user.is_active) {
        _log_failed_login(user.username, user.id);
        _session.commit();
        throw AccountDisabledError(QStringLiteral("Bu hesap devre dışı bırakılmış."));
    }
    // One reading decides the lock and counts its minutes, so the message never contradicts it.
    const utils::LocalDateTime now = utils::now();
    // The lock is over at the very moment locked_until names. Its end does not reset
    // failed_attempts, so one more wrong password locks the account again at once.
    if (user.locked_until && now < *user.locked_until) {
        // A lock set while the clock stood ahead would outlast the correction by years: it never
        // reaches further than one lock period from now.
        const utils::LocalDateTime longest = now + std::chrono::minutes(constants::LOCKOUT_DURATION_MINUTES);
        // With 15 minutes at 10:00, a lock until next year is cut to 10:15, while one until 10:10
        // stays. A further try at 10:05 compares with 10:20 and leaves 10:15 alone, so retries
        // never lengthen a lock.
        if (longest < *user.locked_until) {
            user.locked_until = longest;
            _session.update(user);
            _session.commit();
        }
        throw AccountLockedError(*user.locked_until, now);
    }

    if (!verify_password(password, user.password_hash)) {
        _handle_failed_attempt(user, now);
        throw InvalidCredentialsError(wrong_credentials());
    }
    // This sets the fields in memory and adds the entry; the update below writes them together
    // with a renewed hash.
    _handle_successful_login(user, now);
    // Hashes can be renewed only here, where the plain password is at hand and has just been
    // verified.
    if (needs_rehash(user.password_hash)) user.password_hash = hash_password(password);
    _session.update(user);
    _session.commit();
    return user;
}

void AuthService::_handle_failed_attempt(User& user, const utils::LocalDateTime& now) {
    user.failed_attempts += 1;
    // With a limit of 5, failures one to four just count; the fifth at 10:00 locks until 10:15.
    if (user.failed_attempts >= constants::MAX_LOGIN_ATTEMPTS)
        user.locked_until = now + std::chrono::minutes(constants::LOCKOUT_DURATION_MINUTES);
    _session.update(user);
    _log_failed_login(user.username, user.id);
    _session.commit();
}

void AuthService::_handle_successful_login(User& user, const utils::LocalDateTime& now) {
    user.failed_attempts = 0;
    user.locked_until.reset();
    user.last_login = now;
    _log_action(QString::fromLatin1(AuditAction::LOGIN), user.id, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, QStringLiteral("User logged in: ") + user.username);
}

void AuthService::_log_failed_login(const QString& username, std::optional<std::int64_t> user_id) {
    _log_action(QString::fromLatin1(AuditAction::LOGIN_FAILED), user_id, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, QStringLiteral("Failed login attempt for: ") + username);
}

void AuthService::_log_action(const QString& action, std::optional<std::int64_t> user_id,
                              std::optional<QString> table_name, std::optional<std::int64_t> record_id,
                              std::optional<nlohmann::ordered_json> old_value,
                              std::optional<nlohmann::ordered_json> new_value, std::optional<QString> details) {
    AuditLog entry;
    entry.user_id = user_id;
    entry.action = action;
    entry.table_name = std::move(table_name);
    entry.record_id = record_id;
    entry.old_value = std::move(old_value);
    entry.new_value = std::move(new_value);
    entry.details = std::move(details);
    _session.add(entry);
}

// A missing row raises a plain runtime_error, not an AuthenticationError, so handlers for refused
// operations do not take it for one.
User AuthService::_stored(const User& user) {
    std::optional<User> stored = _session.get<User>(user.id);
    if (!stored) throw std::runtime_error("the user is not stored: id " + std::to_string(user.id));
    return *stored;
}

User AuthService::create_user(const QString& username, const QString& password, const QString& full_name,
                              const QString& role, const User* created_by) {
    User user;
    user.username = username;
    user.password_hash = hash_password(password);
    user.full_name = full_name;
    user.role = role;
    // Must come before the audit entry, which takes user.id as its record id.
    _session.add(user);
    // The entry holds name, role and full name; neither the password nor its hash goes into the
    // log.
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    values["username"] = username.toStdString();
    values["role"] = role.toStdString();
    values["full_name"] = full_name.toStdString();
    _log_action(QString::fromLatin1(AuditAction::CREATE),
                created_by ? std::optional<std::int64_t>(created_by->id) : std::nullopt, QStringLiteral("users"),
                user.id, std::nullopt, values);
    return user;
}

bool AuthService::change_password(User& user, const QString& old_password, const QString& new_password) {
    // Only the hash is written: the caller's copy may hold counters older than the table's.
    User stored = _stored(user);
    if (!verify_password(old_password, stored.password_hash))
        throw InvalidCredentialsError(QStringLiteral("Mevcut şifre hatalı."));
    stored.password_hash = hash_password(new_password);
    _session.update(stored);
    _log_action(QString::fromLatin1(AuditAction::PASSWORD_CHANGE), stored.id, QStringLiteral("users"), stored.id);
    _session.commit();
    // The caller's copy changes after the commit, so a failed write leaves it with the old hash.
    // Its counters are not refreshed here.
    user.password_hash = stored.password_hash;
    user.updated_at = stored.updated_at;
    return true;
}

bool AuthService::reset_password(User& user, const QString& new_password, const User& admin_user) {
    // The right is judged on the stored account, not on a copy that may have been demoted since.
    const std::optional<User> admin = _session.get<User>(admin_user.id);
    // An administrator whose row is gone is refused like one without the right.
    if (!admin || !admin->is_admin())
        throw AuthenticationError(QStringLiteral("Şifre sıfırlama için yönetici yetkisi gerekir."));
    User stored = _stored(user);
    stored.password_hash = hash_password(new_password);
    stored.failed_attempts = 0;
    stored.locked_until.reset();
    _session.update(stored);
    // The acting administrator is the entry's user, and the account being reset is its record.
    _log_action(QString::fromLatin1(AuditAction::PASSWORD_CHANGE), admin->id, QStringLiteral("users"), stored.id,
                std::nullopt, std::nullopt, QStringLiteral("Password reset by admin: ") + admin->username);
    _session.commit();
    user.password_hash = stored.password_hash;
    // Mirrors the lifted lock in the caller's copy, so a later update from that copy does not
    // bring the old lock back.
    user.failed_attempts = 0;
    user.locked_until.reset();
    user.updated_at = stored.updated_at;
    return true;
}

}  // namespace varnolek::core
