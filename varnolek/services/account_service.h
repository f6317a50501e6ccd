// The sign-in accounts: the list, and the rules a change or a removal of an account must keep
// (one active administrator at least; an account the ledger names is made passive, not removed).
#pragma once

#include "varnolek/db/models/user.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace varnolek::db {
class Session;
}

namespace varnolek::services {

// The program must keep one way in.
inline const QString LAST_ACTIVE_ADMIN = QStringLiteral("Sistemde en az bir aktif yönetici kalmalıdır.");
inline const QString USER_HAS_TRANSACTIONS =
    QStringLiteral("Bu kullanıcının kayıtlı işlemleri var; silmek yerine pasif yapın.");

// Works inside the caller's unit of work: a refusal leaves it, and the caller's rollback undoes
// what was written before it.
class AccountService {
public:
    explicit AccountService(db::Session& session) : session_(session) {}

    // Every account, active or passive, ordered by user name.
    std::vector<db::models::User> list_users();

    // Whether the ledger names the account as the operator of a transaction.
    bool has_transactions(std::int64_t user_id);

    // Adds the new account with the hash of `password`. Its user name loses its invisible
    // characters, and is refused ("'<name>' kullanıcı adı zaten kullanılıyor.") when a stored
    // account's name looks the same: letter case (also the Turkish "ı" and "I"), Unicode form and
    // invisible characters aside. Sign-in still compares user names exactly, and the accounts
    // stored before the rule stay as they are.
    void add_user(db::models::User& user, const QString& password);

    // Writes `changed`, which was `stored` before; refuses LAST_ACTIVE_ADMIN when `stored` was an
    // active administrator, `changed` no longer is and none other is left.
    void update_user(const db::models::User& stored, db::models::User& changed);

    // Removes the account; refuses USER_HAS_TRANSACTIONS for an account the ledger names, and
    // LAST_ACTIVE_ADMIN for the last active administrator.
    void remove_user(const db::models::User& user);

private:
    void require_an_active_admin();

    db::Session& session_;
};

}  // namespace varnolek::services
