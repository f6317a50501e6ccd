// Sign-in with its counters, lock-out and audit entries, and the account operations.
#include "varnolek/core/auth.h"

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "varnolek/core/crypto.h"
#include "varnolek/db/session.h"

#include <argon2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace varnolek::core {
namespace {

using db::models::AuditLog;
using db::models::User;
using namespace std::chrono_literals;

// A valid Argon2id hash with small costs, so that a test can verify it often; it "needs rehash".
QString cheap_hash(const QString& password) {
    // The password is hashed as its UTF-8 bytes. Tests sign in with Turkish letters such as
    // "doğru-şifre" through the real check, so another encoding here would make the right password
    // fail.
    const QByteArray pwd = password.toUtf8();
    // Sixteen bytes, the same every time, so equal passwords give equal hash strings. A test that
    // needs two hashes of one password to differ must let AuthService make the second.
    const QByteArray salt = "0123456789abcdef";
    char encoded[128];
    // The costs are in the order passes, KiB of memory, lanes: one pass over 8 KiB in one lane,
    // the least memory Argon2 accepts for a lane. The encoded text is 93 characters and a final
    // zero, which fits the 128 bytes.
    argon2id_hash_encoded(1, 8, 1, pwd.constData(), size_t(pwd.size()), salt.constData(), size_t(salt.size()), 32, encoded,
                          sizeof encoded);
    return QString::fromLatin1(encoded);
}

// What one sign-in attempt gave, made as the login dialog makes it: one unit of work per attempt,
// rolled back when an error leaves it.
struct Outcome {
    // Filled only when authenticate returns. After a refusal it is empty and `kind` says why;
    // after a sign-in `kind` stays empty.
    std::optional<User> user;
    QString kind;  // "invalid", "locked", "disabled"
    QString message;
    // Set for "locked" alone, from the error itself, so tests can compare it with the value stored
    // in the row.
    std::optional<utils::LocalDateTime> locked_until;
};

// Fixture for the sign-in and account tests. Attempts go through `attempt`, while `stored` and
// `audit` open units of work of their own, so they show what outlived the attempt and not what it
// held in memory.
class AuthTest : public testing::DatabaseTest {
protected:
    // Expected times are written as offsets from this moment: `start + 90s` is 10:01:30.
    const utils::LocalDateTime start{2025, 3, 4, 10, 0, 0};
    // Initialised from `start`, so it has to stay declared below it. Time stands still until a
    // test calls `advance` or `set`, which is why times can be compared exactly.
    testing::FixedClock clock{start};

    // Turns the three expected refusals into an Outcome. Any other exception passes through and
    // fails the test instead of looking like a refusal.
    Outcome attempt(const QString& username, const QString& password) {
        Outcome out;
        try {
            // The try block is outside get_session on purpose: the error must leave the unit of
            // work for it to roll back. Caught inside the lambda, it would let the unit end
            // normally, and the tests could no longer tell which writes survive a rollback.
            out.user = database.session().get_session(
                [&](db::Session& s) { return AuthService(s).authenticate(username, password); });
        } catch (const AccountLockedError& e) {
            out.kind = QStringLiteral("locked");
            out.message = e.message();
            out.locked_until = e.locked_until;
        } catch (const AccountDisabledError& e) {
            out.kind = QStringLiteral("disabled");
            out.message = e.message();
        } catch (const InvalidCredentialsError& e) {
            out.kind = QStringLiteral("invalid");
            out.message = e.message();
        }
        return out;
    }
    // Dereferences the lookup without a check, so `id` must be that of an existing user.
    User stored(std::int64_t id) {
        return *database.session().get_session([&](db::Session& s) { return s.get<User>(id); });
    }
    // Sorted by id, so indexes follow the order of writing and `back()` is the newest entry.
    std::vector<AuditLog> audit() {
        return database.session().get_session([](db::Session& s) { return s.select<AuditLog>(QStringLiteral("ORDER BY id")); });
    }
    // Writes no audit entry, so the counts in the tests cover only what AuthService did. The hash
    // is always an outdated one, so a successful sign-in replaces it.
    User add_user(const QString& name, const QString& password, const QString& role = QStringLiteral("operator")) {
        return database.add_user(name, role, QStringLiteral("Test Kişi"), cheap_hash(password));
    }
};

// One text for a wrong password, an unknown name and an unreadable stored hash; the tests below
// hold all three to it, so the message does not tell which it was.
const QString WRONG = QStringLiteral("Kullanıcı adı veya şifre hatalı.");

TEST_F(AuthTest, FourWrongPasswordsThenTheRightOneSignInAndClearTheCount) {
    const User u = add_user(QStringLiteral("ayse"), QStringLiteral("doğru-şifre"));
    for (int i = 1; i <= 4; ++i) {
        // Three tries with a wrong word, then one with a null string, which must count like any
        // other wrong password.
        const Outcome o = attempt(QStringLiteral("ayse"), i == 4 ? QString() : QStringLiteral("yanlış"));
        EXPECT_EQ(o.kind, QStringLiteral("invalid"));
        EXPECT_EQ(o.message, WRONG);
        EXPECT_EQ(stored(u.id).failed_attempts, i);  // committed although the attempt's unit rolled back
        EXPECT_FALSE(stored(u.id).locked_until.has_value());
    }
    // Moved on so that `last_login` and the LOGIN entry can be told from the failures, which all
    // happened at `start`.
    clock.advance(90s);
    const Outcome ok = attempt(QStringLiteral("ayse"), QStringLiteral("doğru-şifre"));
    ASSERT_TRUE(ok.user.has_value()) << ok.message.toStdString();
    const User after = stored(u.id);
    EXPECT_EQ(after.failed_attempts, 0);
    EXPECT_EQ(after.last_login, start + 90s);

    const auto entries = audit();
    // Four failures and one sign-in. The sign-in also replaced the cheap hash, and that adds no
    // entry of its own.
    ASSERT_EQ(entries.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].action, QStringLiteral("LOGIN_FAILED"));
        EXPECT_EQ(entries[i].user_id, u.id);
        EXPECT_EQ(entries[i].details, QStringLiteral("Failed login attempt for: ayse"));
        EXPECT_FALSE(entries[i].table_name.has_value());
        EXPECT_FALSE(entries[i].record_id.has_value());
    }
    EXPECT_EQ(entries[4].action, QStringLiteral("LOGIN"));
    EXPECT_EQ(entries[4].user_id, u.id);
    EXPECT_EQ(entries[4].details, QStringLiteral("User logged in: ayse"));
    EXPECT_EQ(entries[4].timestamp, start + 90s);
}

TEST_F(AuthTest, TheFifthWrongPasswordLocksForFifteenMinutesThenTheLockRunsOut) {
    const User u = add_user(QStringLiteral("mehmet"), QStringLiteral("parola1"));
    // The fifth attempt sets the lock but still gets the wrong-password text; the lock message
    // first appears on the attempt after it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(QStringLiteral("mehmet"), QStringLiteral("x")).message, WRONG);
    const utils::LocalDateTime until = start + 15min;
    EXPECT_EQ(stored(u.id).locked_until, until);
    EXPECT_EQ(stored(u.id).failed_attempts, 5);
    const std::size_t entries_when_locked = audit().size();

    // The minutes left are rounded down. At 30 s, 14 min 30 s remain and the text says 14; at 14
    // min 30 s, half a minute remains and it says 0. The last row is one microsecond before the
    // end, where the account is still locked.
    const struct {
        std::chrono::microseconds at;
        const char* message;
    } while_locked[] = {
        {30s, "Hesap kilitli. 14 dakika sonra tekrar deneyin."},
        {14min, "Hesap kilitli. 1 dakika sonra tekrar deneyin."},
        {14min + 30s, "Hesap kilitli. 0 dakika sonra tekrar deneyin."},
        {15min - 1us, "Hesap kilitli. 0 dakika sonra tekrar deneyin."},
    };
    for (const auto& c : while_locked) {
        clock.set(start + c.at);
        const Outcome o = attempt(QStringLiteral("mehmet"), QStringLiteral("parola1"));  // even the right one
        EXPECT_EQ(o.kind, QStringLiteral("locked"));
        EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        // The end stays at 10:15 through all four attempts: trying again does not lengthen a lock.
        EXPECT_EQ(o.locked_until, until);
    }
    EXPECT_EQ(audit().size(), entries_when_locked);  // a locked account writes nothing
    EXPECT_EQ(stored(u.id).failed_attempts, 5);

    // At the end time itself the lock is over; the count still stands, so one wrong password
    // locks again at once.
    clock.set(until);
    EXPECT_EQ(attempt(QStringLiteral("mehmet"), QStringLiteral("x")).message, WRONG);
    // The count goes on from 5 to 6 and does not restart at 1; that is why a single wrong password
    // was enough for the new lock, from 10:15 to 10:30.
    EXPECT_EQ(stored(u.id).failed_attempts, 6);
    EXPECT_EQ(stored(u.id).locked_until, until + 15min);
    EXPECT_EQ(audit().size(), entries_when_locked + 1);

    clock.set(until + 15min);
    ASSERT_TRUE(attempt(QStringLiteral("mehmet"), QStringLiteral("parola1")).user.has_value());
    EXPECT_EQ(stored(u.id).failed_attempts, 0);
    EXPECT_FALSE(stored(u.id).locked_until.has_value());
}

// Five wrong passwords while the clock stood years ahead: once the clock is right again, the
// lock ends one lock period after it is first met, not years later.
TEST_F(AuthTest, ALockSetUnderAClockAheadIsCutBackToOnePeriodFromNow) {
    const User u = add_user(QStringLiteral("zeynep"), QStringLiteral("parola1"));
    const utils::LocalDateTime ahead{2038, 1, 19, 3, 0, 0};
    clock.set(ahead);
    for (int i = 0; i < 5; ++i) attempt(QStringLiteral("zeynep"), QStringLiteral("x"));
    ASSERT_EQ(stored(u.id).locked_until, ahead + 15min);
    const std::size_t entries = audit().size();

    // The stored end is now nearly thirteen years away, more than the 15 minutes a lock may last,
    // so the next attempt shortens it to 10:15.
    clock.set(start);
    const Outcome first = attempt(QStringLiteral("zeynep"), QStringLiteral("parola1"));
    EXPECT_EQ(first.kind, QStringLiteral("locked"));
    EXPECT_EQ(first.message, QStringLiteral("Hesap kilitli. 15 dakika sonra tekrar deneyin."));
    EXPECT_EQ(first.locked_until, start + 15min);
    EXPECT_EQ(stored(u.id).locked_until, start + 15min);  // stored, so a later attempt does not push it on
    // Shortening the lock leaves no audit entry, like any other attempt on a locked account.
    EXPECT_EQ(audit().size(), entries);

    clock.set(start + 10min);
    // Five minutes remain, less than one period, so nothing is cut and the end is still 10:15.
    EXPECT_EQ(attempt(QStringLiteral("zeynep"), QStringLiteral("parola1")).locked_until, start + 15min);
    clock.set(start + 15min);
    EXPECT_TRUE(attempt(QStringLiteral("zeynep"), QStringLiteral("parola1")).user.has_value());

    // A lock exactly one period ahead is left as it is.
    for (int i = 0; i < 5; ++i) attempt(QStringLiteral("zeynep"), QStringLiteral("x"));
    // The clock stands at 10:15 and the sign-in above cleared the count, so five new failures lock
    // until 10:30. That is just 15 minutes away: only an end further off than one period is cut.
    EXPECT_EQ(attempt(QStringLiteral("zeynep"), QStringLiteral("parola1")).locked_until, start + 30min);
}

TEST_F(AuthTest, ALockMessageNeverCountsBelowZeroAndCountsAllItsMinutes) {
    // The end is five seconds before the second argument, the current time; the text gives 0 and
    // not a negative number.
    EXPECT_EQ(AccountLockedError(start, start + 5s).message(), QStringLiteral("Hesap kilitli. 0 dakika sonra tekrar deneyin."));
    // 24 × 60 + 5 = 1445: the whole span in minutes, not the 5 left over after full hours.
    EXPECT_EQ(AccountLockedError(start + 24h + 5min, start).message(),
              QStringLiteral("Hesap kilitli. 1445 dakika sonra tekrar deneyin."));
    // Without a second argument the error takes the time from the program's clock, which the
    // fixture holds at `start`.
    EXPECT_EQ(AccountLockedError(start + 10min).message(), QStringLiteral("Hesap kilitli. 10 dakika sonra tekrar deneyin."));
}

TEST_F(AuthTest, ADisabledAccountIsRefusedWhateverThePasswordAndLock) {
    User u = add_user(QStringLiteral("pasif"), QStringLiteral("parola1"));
    // Gives the row a count and a lock still running until 10:05, so the test shows that the
    // disabled state is decided before the lock and that neither value is touched.
    database.session().get_session([&](db::Session& s) {
        u.is_active = false;
        u.failed_attempts = 2;
        u.locked_until = start + 5min;
        s.update(u);
    });
    for (const QString& password : {QStringLiteral("parola1"), QStringLiteral("yanlış")}) {
        const Outcome o = attempt(QStringLiteral("pasif"), password);
        EXPECT_EQ(o.kind, QStringLiteral("disabled"));
        EXPECT_EQ(o.message, QStringLiteral("Bu hesap devre dışı bırakılmış."));
    }
    EXPECT_EQ(stored(u.id).failed_attempts, 2);
    EXPECT_EQ(stored(u.id).locked_until, start + 5min);
    const auto entries = audit();
    // One entry for each of the two attempts, the right password included, whereas an attempt on a
    // locked but active account writes none.
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.action, QStringLiteral("LOGIN_FAILED"));
        EXPECT_EQ(e.user_id, u.id);
        EXPECT_EQ(e.details, QStringLiteral("Failed login attempt for: pasif"));
    }
}

TEST_F(AuthTest, AnUnknownNameIsRefusedAndItsEntrySurvivesTheRollback) {
    add_user(QStringLiteral("Admin"), QStringLiteral("parola1"));
    const Outcome o = attempt(QStringLiteral("admin"), QStringLiteral("parola1"));  // letter case counts
    EXPECT_EQ(o.kind, QStringLiteral("invalid"));
    EXPECT_EQ(o.message, WRONG);
    const auto entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, QStringLiteral("LOGIN_FAILED"));
    // With no matching account there is no user id to store; the typed name is kept only in the
    // details.
    EXPECT_FALSE(entries[0].user_id.has_value());
    EXPECT_EQ(entries[0].details, QStringLiteral("Failed login attempt for: admin"));
}

TEST_F(AuthTest, ASignInStoresACurrentHashForAnOutdatedOne) {
    const User u = add_user(QStringLiteral("eski"), QStringLiteral("Çok-gizli"));
    // Precondition: were the cheap hash counted as current, nothing would be replaced and the
    // checks below would prove nothing.
    ASSERT_TRUE(needs_rehash(u.password_hash));
    const Outcome o = attempt(QStringLiteral("eski"), QStringLiteral("Çok-gizli"));
    ASSERT_TRUE(o.user.has_value());
    const User after = stored(u.id);
    EXPECT_TRUE(after.password_hash.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=3,p=4$")));
    EXPECT_FALSE(needs_rehash(after.password_hash));
    // The returned user carries the new hash too. With the old one, saving that copy later would
    // put the outdated hash back.
    EXPECT_EQ(o.user->password_hash, after.password_hash);
    EXPECT_TRUE(attempt(QStringLiteral("eski"), QStringLiteral("Çok-gizli")).user.has_value());
}

TEST_F(AuthTest, AnUnreadableStoredHashIsAWrongPassword) {
    // Bypasses the fixture's add_user, which would hash the text. The stored value equals the
    // password typed below, so a plain text comparison would wrongly let it in.
    const User u = database.add_user(QStringLiteral("bozuk"), QStringLiteral("operator"), QStringLiteral("B"),
                                     QStringLiteral("plain-password"));
    EXPECT_EQ(attempt(QStringLiteral("bozuk"), QStringLiteral("plain-password")).message, WRONG);
    EXPECT_EQ(stored(u.id).failed_attempts, 1);
}

// --- account operations ---------------------------------------------------------------------

TEST_F(AuthTest, CreateUserAddsTheAccountAndItsEntryWithoutCommitting) {
    const User admin = add_user(QStringLiteral("yonetici"), QStringLiteral("p"), QStringLiteral("admin"));
    const User made = database.session().get_session([&](db::Session& s) {
        // Role and creator are left out: the role becomes "reader" and the entry names no acting
        // user.
        return AuthService(s).create_user(QStringLiteral(" yeni "), QStringLiteral("şifre123"), QStringLiteral("Yeni Kişi"));
    });
    EXPECT_EQ(stored(made.id).username, QStringLiteral(" yeni "));  // taken as given
    EXPECT_EQ(stored(made.id).role, QStringLiteral("reader"));
    EXPECT_TRUE(stored(made.id).is_active);
    EXPECT_TRUE(verify_password(QStringLiteral("şifre123"), stored(made.id).password_hash));
    auto entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, QStringLiteral("CREATE"));
    EXPECT_FALSE(entries[0].user_id.has_value());
    EXPECT_EQ(entries[0].table_name, QStringLiteral("users"));
    EXPECT_EQ(entries[0].record_id, made.id);
    // Compared as exact text, so the order of the keys counts, and neither the password nor its
    // hash may appear in the entry.
    EXPECT_EQ(entries[0].new_value->dump(), R"({"username":" yeni ","role":"reader","full_name":"Yeni Kişi"})");
    EXPECT_FALSE(entries[0].old_value.has_value());

    // With a creator; and a unit of work that fails afterwards keeps neither user nor entry.
    EXPECT_THROW(database.session().get_session([&](db::Session& s) {
        // This call succeeds; only the throw after it undoes the work. Were create_user to commit
        // by itself, as the failed sign-in's entry is, the user would still be there below.
        AuthService(s).create_user(QStringLiteral("ikinci"), QStringLiteral("p"), QStringLiteral("İ"),
                                   QStringLiteral("operator"), &admin);
        throw std::runtime_error("later step fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users WHERE username = 'ikinci'"), 0);
    EXPECT_EQ(audit().size(), 1u);

    // A taken name fails with the database's error and leaves nothing after the rollback.
    EXPECT_THROW(database.session().get_session([&](db::Session& s) {
        AuthService(s).create_user(QStringLiteral("yonetici"), QStringLiteral("p"), QStringLiteral("X"));
    }),
                 SQLite::Exception);
    // The two are "yonetici" and " yeni ".
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users"), 2);
    EXPECT_EQ(audit().size(), 1u);

    // The earlier creation with a creator was rolled back, so this one is committed to check its
    // entry: `user_id` is who acted, `record_id` the account made.
    const User second = database.session().get_session([&](db::Session& s) {
        return AuthService(s).create_user(QStringLiteral("ucuncu"), QStringLiteral("p"), QStringLiteral("Ü"),
                                          QStringLiteral("operator"), &admin);
    });
    entries = audit();
    EXPECT_EQ(entries.back().user_id, admin.id);
    EXPECT_EQ(entries.back().record_id, second.id);
}

TEST_F(AuthTest, ChangePasswordChecksTheOldOneAndLeavesCountersAndLockAlone) {
    User u = add_user(QStringLiteral("zeynep"), QStringLiteral("eski-şifre"));
    // Changes the row through a second copy, leaving `u` behind the database on purpose.
    database.session().get_session([&](db::Session& s) {
        User row = *s.get<User>(u.id);
        row.failed_attempts = 5;
        row.locked_until = start + 10min;
        s.update(row);
    });
    // `u` is an older copy (count 0, no lock): the change must not write those back.
    const QString before = stored(u.id).password_hash;
    // Written out instead of EXPECT_THROW because the message is checked too: it differs from the
    // sign-in text.
    try {
        database.session().get_session([&](db::Session& s) {
            AuthService(s).change_password(u, QStringLiteral("yanlış"), QStringLiteral("yeni"));
        });
        FAIL() << "changed";
    } catch (const InvalidCredentialsError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Mevcut şifre hatalı."));
    }
    EXPECT_EQ(stored(u.id).password_hash, before);
    EXPECT_TRUE(audit().empty());

    // The same password again is a change too: a new salt, one entry.
    database.session().get_session([&](db::Session& s) {
        EXPECT_TRUE(AuthService(s).change_password(u, QStringLiteral("eski-şifre"), QStringLiteral("eski-şifre")));
    });
    const User after = stored(u.id);
    EXPECT_NE(after.password_hash, before);
    // The caller's copy gets the new hash as well, though its count and lock stay as old as they
    // were.
    EXPECT_EQ(u.password_hash, after.password_hash);
    EXPECT_TRUE(verify_password(QStringLiteral("eski-şifre"), after.password_hash));
    // Still 5 after both calls: the wrong old password did not raise the count, and the successful
    // change did not clear it.
    EXPECT_EQ(after.failed_attempts, 5);
    EXPECT_EQ(after.locked_until, start + 10min);
    const auto entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, QStringLiteral("PASSWORD_CHANGE"));
    EXPECT_EQ(entries[0].user_id, u.id);
    EXPECT_EQ(entries[0].record_id, u.id);
    EXPECT_EQ(entries[0].table_name, QStringLiteral("users"));
    EXPECT_FALSE(entries[0].details.has_value());
}

TEST_F(AuthTest, OnlyAnAdministratorResetsAPasswordAndTheResetEndsTheLock) {
    const User target = add_user(QStringLiteral("kilitli"), QStringLiteral("unutuldu"));
    for (int i = 0; i < 5; ++i) attempt(QStringLiteral("kilitli"), QStringLiteral("x"));
    ASSERT_EQ(attempt(QStringLiteral("kilitli"), QStringLiteral("unutuldu")).kind, QStringLiteral("locked"));
    const std::size_t entries_before = audit().size();

    for (const char* role : {"operator", "reader"}) {
        const User other = add_user(QStringLiteral("k_") + QLatin1String(role), QStringLiteral("p"), QLatin1String(role));
        // A fresh copy for each call, since reset_password may change the user it is given.
        User copy = target;
        EXPECT_THROW(database.session().get_session([&](db::Session& s) {
            AuthService(s).reset_password(copy, QStringLiteral("yeni-şifre"), other);
        }),
                     AuthenticationError);
        EXPECT_EQ(stored(target.id).failed_attempts, 5);
        EXPECT_EQ(audit().size(), entries_before);
    }
    // A copy that claims the role does not make an operator an administrator.
    User pretender = add_user(QStringLiteral("sahte"), QStringLiteral("p"), QStringLiteral("operator"));
    // Changed in memory only and not saved. The refusal below therefore has to come from the role
    // stored in the database.
    pretender.role = QStringLiteral("admin");
    User copy = target;
    EXPECT_THROW(database.session().get_session([&](db::Session& s) {
        AuthService(s).reset_password(copy, QStringLiteral("yeni-şifre"), pretender);
    }),
                 AuthenticationError);
    EXPECT_EQ(audit().size(), entries_before);

    const User admin = add_user(QStringLiteral("yonetici"), QStringLiteral("p"), QStringLiteral("admin"));
    database.session().get_session([&](db::Session& s) {
        EXPECT_TRUE(AuthService(s).reset_password(copy, QStringLiteral("yeni-şifre"), admin));
    });
    EXPECT_EQ(stored(target.id).failed_attempts, 0);
    EXPECT_FALSE(stored(target.id).locked_until.has_value());
    const AuditLog entry = audit().back();
    EXPECT_EQ(entry.action, QStringLiteral("PASSWORD_CHANGE"));
    // The administrator is the acting user and the locked account the record; in a change of one's
    // own password both are the same id.
    EXPECT_EQ(entry.user_id, admin.id);
    EXPECT_EQ(entry.record_id, target.id);
    EXPECT_EQ(entry.details, QStringLiteral("Password reset by admin: yonetici"));
    // The clock has not moved since the lock was set, so this succeeds only because the reset
    // removed the lock, not because it ran out.
    EXPECT_TRUE(attempt(QStringLiteral("kilitli"), QStringLiteral("yeni-şifre")).user.has_value());
}

}  // namespace
}  // namespace varnolek::core
