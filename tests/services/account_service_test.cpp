// The accounts: the list, the last active administrator kept through a change or a removal, and
// an account named by the ledger kept from removal.
#include "tests/services/service_fixture.h"
#include "varnolek/services/account_service.h"

namespace varnolek::services::testing {
namespace {

// Both helpers turn a refusal into its text, so a test compares it with the expected message and
// reads an empty text as success.
class AccountServiceTest : public ServiceTest {
protected:
    // Reads the row in a work call of its own, so the result is what was stored and not an object
    // still held by the test. The account must exist, as the result is dereferenced.
    User reload(std::int64_t id) {
        return work([&](db::Session& s) { return *s.get<User>(id); });
    }

    // Changes the stored account by `change` through the service; the refusal, or an empty text.
    QString change_user(const User& user, const std::function<void(User&)>& change) {
        return refusal_of([&](db::Session& s) {
            // The change is made on a copy because update_user takes both the account as it was
            // and as it should become.
            User changed = user;
            change(changed);
            AccountService(s).update_user(user, changed);
        });
    }

    QString remove_user(const User& user) {
        return refusal_of([&](db::Session& s) { AccountService(s).remove_user(user); });
    }
};

TEST_F(AccountServiceTest, ListsEveryAccountByUserNameActiveOrNot) {
    User passive = database.add_user(QStringLiteral("bekçi"), QString::fromLatin1(UserRole::OPERATOR));
    passive.is_active = false;
    work([&](db::Session& s) { s.update(passive); });
    database.add_user(QStringLiteral("Zeynep"), QString::fromLatin1(UserRole::READER));

    std::vector<QString> names;
    for (const User& u : work([](db::Session& s) { return AccountService(s).list_users(); })) names.push_back(u.username);
    // Capitals have lower character codes than small letters, so "Zeynep" comes before "admin".
    // The passive "bekçi" is listed too.
    EXPECT_EQ(names, (std::vector<QString>{"Zeynep", "admin", "bekçi", "okur"}));
}

// The change runs twice in the test: once through the service and once on the expected account. It
// must therefore depend on nothing but its argument.
struct AdminChange {
    const char* name;
    std::function<void(User&)> change;
    bool second_admin;
    bool refused;
};
// GoogleTest finds this by its signature and prints the case name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const AdminChange& c, std::ostream* os) { *os << c.name; }

class LastAdminChangeTest : public AccountServiceTest, public ::testing::WithParamInterface<AdminChange> {};

TEST_P(LastAdminChangeTest, TheLastActiveAdministratorIsNeverTakenAwayByAChange) {
    const AdminChange& c = GetParam();
    // add_user without a role gives an active administrator, which is what makes the "WithAnother"
    // cases acceptable.
    if (c.second_admin) database.add_user(QStringLiteral("ikinci"));
    const QString refusal = change_user(admin, c.change);
    EXPECT_EQ(refusal, c.refused ? LAST_ACTIVE_ADMIN : QString());
    // A refused change leaves the stored account as it was; an accepted one is written.
    User expected = admin;
    if (!c.refused) c.change(expected);
    const User stored = reload(admin.id);
    EXPECT_EQ(stored.role, expected.role);
    EXPECT_EQ(stored.is_active, expected.is_active);
    EXPECT_EQ(stored.full_name, expected.full_name);
}

// Losing the role and losing the active flag are each tried with and without a second
// administrator. "Renamed" touches neither, so it passes with only one.
INSTANTIATE_TEST_SUITE_P(
    Changes, LastAdminChangeTest,
    ::testing::Values(
        AdminChange{"Demoted", [](User& u) { u.role = QString::fromLatin1(UserRole::OPERATOR); }, false, true},
        AdminChange{"Deactivated", [](User& u) { u.is_active = false; }, false, true},
        AdminChange{"DemotedWithAnother", [](User& u) { u.role = QString::fromLatin1(UserRole::READER); }, true, false},
        AdminChange{"DeactivatedWithAnother", [](User& u) { u.is_active = false; }, true, false},
        AdminChange{"Renamed", [](User& u) { u.full_name = QStringLiteral("Ayşe Başka"); }, false, false}),
    [](const ::testing::TestParamInfo<AdminChange>& info) { return std::string(info.param.name); });

TEST_F(AccountServiceTest, AnotherAccountsChangeNeedsNoAdministratorCheck) {
    // Even with no active administrator left (a damaged database), a reader's change is written.
    User passive_admin = admin;
    passive_admin.is_active = false;
    // Stored straight through the session, because update_user would refuse to deactivate the only
    // administrator.
    work([&](db::Session& s) { s.update(passive_admin); });
    EXPECT_EQ(change_user(reader, [](User& u) { u.full_name = QStringLiteral("Yeni Ad"); }), QString());
    EXPECT_EQ(reload(reader.id).full_name, QStringLiteral("Yeni Ad"));
}

TEST_F(AccountServiceTest, RemovalKeepsTheLastActiveAdministratorAndEveryAccountTheLedgerNames) {
    EXPECT_EQ(remove_user(admin), LAST_ACTIVE_ADMIN);
    EXPECT_EQ(count("users"), 2);

    const User second = database.add_user(QStringLiteral("ikinci"));
    EXPECT_EQ(remove_user(admin), QString());
    // Two accounts, plus the second administrator, less the removed one, make two again.
    EXPECT_EQ(count("users"), 2);

    const Equipment item = database.add_item(QStringLiteral("VRN000001"), category.id);
    // The ledger entry names the reader as the account and has no person attached, so the account
    // alone must be enough to block the removal.
    database.add_transaction(item.id, std::nullopt, QString::fromLatin1(TransactionType::GIRIS), clock.now(), reader.id);
    EXPECT_TRUE(work([&](db::Session& s) { return AccountService(s).has_transactions(reader.id); }));
    EXPECT_FALSE(work([&](db::Session& s) { return AccountService(s).has_transactions(second.id); }));
    // The reader is no administrator, so this refusal can come only from the ledger.
    EXPECT_EQ(remove_user(reader), USER_HAS_TRANSACTIONS);
    EXPECT_EQ(count("users"), 2);
}

TEST_F(AccountServiceTest, APassiveAdministratorMayBeRemovedWhileAnActiveOneIsLeft) {
    User passive = database.add_user(QStringLiteral("eski"));
    passive.is_active = false;
    work([&](db::Session& s) { s.update(passive); });
    // The removed account has the administrator role but is not active, so the number of active
    // administrators stays the same.
    EXPECT_EQ(remove_user(passive), QString());
    EXPECT_EQ(count("users"), 2);
}

}  // namespace
}  // namespace varnolek::services::testing
