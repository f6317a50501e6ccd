/*
 * Reads and changes the sign-in accounts through the caller's session, throwing a Refusal when a
 * rule would be broken. Adding checks the name before anything is written, while updating and
 * removing write first and then count the active administrators, so the caller must roll back on a
 * refusal.
 */
#include "varnolek/services/account_service.h"

#include "varnolek/core/crypto.h"
#include "varnolek/db/models/transaction.h"
#include "varnolek/db/session.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/identifiers.h"

namespace varnolek::services {

using db::models::User;
using db::models::UserRole;

namespace {

bool is_active_admin(const User& user) { return user.is_admin() && user.is_active; }

}  // namespace

std::vector<User> AccountService::list_users() {
    return session_.select<User>(QStringLiteral("ORDER BY users.username ASC"));
}

bool AccountService::has_transactions(std::int64_t user_id) {
    return session_.count<db::models::Transaction>(QStringLiteral("WHERE operator_user_id = ?"), user_id) > 0;
}

void AccountService::add_user(User& user, const QString& password) {
    user.username = utils::identifier(user.username);
    // Compared after the clean-up above, so the name that is checked is the one that gets stored.
    if (db::identifier_twin<User>(session_, "username", user.username))
        throw Refusal(QLatin1Char('\'') + user.username + QStringLiteral("' kullanıcı adı zaten kullanılıyor."));
    user.password_hash = core::hash_password(password);
    session_.add(user);
}

void AccountService::update_user(const User& stored, User& changed) {
    session_.update(changed);
    // Only taking an active administrator away can bring the count to zero, so other changes skip
    // the query.
    if (is_active_admin(stored) && !is_active_admin(changed)) require_an_active_admin();
}

void AccountService::remove_user(const User& user) {
    // Checked before the delete, so this refusal leaves nothing to undo.
    if (has_transactions(user.id)) throw Refusal(USER_HAS_TRANSACTIONS);
    session_.remove(user);
    if (is_active_admin(user)) require_an_active_admin();
}

// Counted after the change has been written, so that the change itself is seen.
void AccountService::require_an_active_admin() {
    if (session_.count<User>(QStringLiteral("WHERE role = ? AND is_active = 1"), QString::fromLatin1(UserRole::ADMIN)) == 0)
        throw Refusal(LAST_ACTIVE_ADMIN);
}

}  // namespace varnolek::services
