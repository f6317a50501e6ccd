// The sign-in loop: one dialog shown until a user signs in or gives up, with the refusal of each
// kind shown in it and the remembered user kept only after a success.
#include "tests/support/printers.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/app.h"
#include "varnolek/core/crypto.h"
#include "varnolek/ui/login_dialog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace varnolek {
namespace {

namespace models = db::models;
using Step = std::function<void(ui::LoginDialog*)>;

// Runs `steps` on the dialog's successive showings, one step per showing.
void drive(std::shared_ptr<std::vector<Step>> steps, std::size_t index = 0) {
    // Ends the recursion. A showing after the last step has nobody to answer it, so the last step
    // of a list has to end the loop, by a rejection or a successful sign-in.
    if (index >= steps->size()) return;
    // The callback holds its own share of the list, which keeps the steps alive until the last
    // showing has been handled.
    testing::when_shown<ui::LoginDialog>([steps, index](ui::LoginDialog* dialog) {
        // The wait for the next showing is armed before the step runs, because the step is what
        // ends this one.
        drive(steps, index + 1);
        (*steps)[index](dialog);
    });
}

QLineEdit* field(QWidget* root, const char* member) { return testing::find_member<QLineEdit>(root, member); }

Step attempt(const QString& username, const QString& password, bool remember = false) {
    // Captures by value: the step runs later, when the arguments of attempt() are gone.
    return [=](ui::LoginDialog* dialog) {
        testing::type_text(field(dialog, "_username_input"), username);
        testing::type_text(field(dialog, "_password_input"), password);
        auto* box = testing::find_member<QCheckBox>(dialog, "_remember_checkbox");
        // A click toggles, so it is made only when the box is in the wrong state; a remembered
        // user may already have ticked it.
        if (box->isChecked() != remember) testing::click(box);
        testing::click(testing::find_named<QPushButton>(dialog, QStringLiteral("loginButton")));
    };
}

// Fixture with a database, a key folder and a clock of its own. Members are built in the order
// written: key_home has to exist before key_env takes its path. The clock stands still unless a
// test advances it, which makes lock times and last_login exact.
class SignInLoopTest : public ::testing::Test {
protected:
    testing::TestDatabase database;
    QTemporaryDir key_home;
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};
    testing::FixedClock clock{utils::LocalDateTime::parse(QStringLiteral("2026-03-02 10:00:00.000000")).value()};

    // Stores the hash of the password and returns the record as saved, with its id. Without
    // locked_until the account is not locked.
    models::User add_user(const QString& username, const QString& password, bool active = true,
                          std::optional<utils::LocalDateTime> locked_until = std::nullopt) {
        models::User user;
        user.username = username;
        user.password_hash = core::hash_password(password);
        user.full_name = QStringLiteral("Ali Şahin");
        user.role = QString::fromLatin1(models::UserRole::ADMIN);
        user.is_active = active;
        user.locked_until = locked_until;
        return database.add(user);
    }
    QString remember_file() { return database.data_dir().file(QStringLiteral("remember_me.json")); }
    utils::LocalDateTime in_seconds(int seconds) {
        // Widened to 64 bits before multiplying: in a 32-bit int the product would overflow from
        // 2148 seconds on.
        return utils::LocalDateTime::from_epoch_microseconds(clock.now().epoch_microseconds() +
                                                             std::int64_t{seconds} * 1000000);
    }
};

struct RefusalCase {
    const char* name;
    const char* username;
    const char* password;
    const char* message;
    // True where the entries were not the problem: for a disabled or locked account the dialog
    // keeps the password, after wrong credentials it clears it.
    bool password_kept;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SignInRefusalTest : public SignInLoopTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SignInRefusalTest, ShowsTheSentenceInTheDialogAndForgetsTheRememberedUser) {
    const auto& c = GetParam();
    add_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    add_user(QStringLiteral("pasif"), QStringLiteral("Gizli123"), false);
    // 14 * 60 + 30 is 870 seconds, fourteen and a half minutes; the expected sentence says 14, so
    // the half minute is dropped.
    add_user(QStringLiteral("kilitli"), QStringLiteral("Gizli123"), true, in_seconds(14 * 60 + 30));
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));

    QString shown_error, password_left;
    // Starts true, so that the final check fails if the second showing did not take place.
    bool remembered_after = true;
    auto steps = std::make_shared<std::vector<Step>>();
    // The remembered user is cancelled first so that no countdown runs, then re-ticked by the attempt.
    steps->push_back([&](ui::LoginDialog* dialog) {
        ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
        testing::click(testing::find_member<QPushButton>(dialog, "_cancel_auto_btn"));
        // Saved again after the cancel, so that a record certainly exists when the attempt is
        // refused; otherwise finding none afterwards would prove nothing.
        ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
        // attempt() only builds the step; the second pair of brackets runs it on this dialog.
        attempt(QString::fromUtf8(c.username), QString::fromUtf8(c.password), true)(dialog);
    });
    // The refusal is visible in the next showing, so this step reads what the first one left
    // behind and then gives up, which ends the loop.
    steps->push_back([&](ui::LoginDialog* dialog) {
        shown_error = testing::find_member<QLabel>(dialog, "_error_label")->text();
        password_left = dialog->get_password();
        remembered_after = QFile::exists(remember_file());
        dialog->reject();
    });
    drive(steps);

    // Blocks until the steps have run. Giving up after a refusal yields no user, the same as
    // closing at once.
    EXPECT_EQ(app::_authenticate_user(database.session()), std::nullopt);
    EXPECT_EQ(shown_error, QString::fromUtf8(c.message));
    EXPECT_EQ(password_left, c.password_kept ? QString::fromUtf8(c.password) : QString());
    EXPECT_FALSE(remembered_after);
}

// A wrong password and an unknown name get the same sentence, so the dialog does not tell which of
// the two was wrong.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SignInRefusalTest,
    ::testing::Values(
        RefusalCase{"wrong_password", "admin", "Yanlis123", "Kullanıcı adı veya şifre hatalı.", false},
        RefusalCase{"unknown_user", "kimse", "Gizli123", "Kullanıcı adı veya şifre hatalı.", false},
        RefusalCase{"disabled", "pasif", "Gizli123", "Bu hesap devre dışı bırakılmış.", true},
        RefusalCase{"locked", "kilitli", "Gizli123", "Hesap kilitli. 14 dakika sonra tekrar deneyin.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInLoopTest, ClosingAtOnceReturnsNoUserAndTouchesNoRecord) {
    add_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{[](ui::LoginDialog* d) { d->reject(); }});
    drive(steps);
    EXPECT_EQ(app::_authenticate_user(database.session()), std::nullopt);
    // Closing the dialog is no attempt: neither a success nor a failure is entered in the audit
    // log.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(SignInLoopTest, FiveWrongPasswordsThenTheLockSentenceOnTheSameDialog) {
    add_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    QStringList errors;
    auto steps = std::make_shared<std::vector<Step>>();
    // Holding errors by reference is fine here, since the steps run inside _authenticate_user,
    // while the test's locals still exist.
    auto note_error = [&errors](ui::LoginDialog* d) {
        errors << testing::find_member<QLabel>(d, "_error_label")->text();
    };
    steps->push_back(attempt(QStringLiteral("admin"), QStringLiteral("Yanlis1")));
    // The attempt above plus i = 0 to 3 make five wrong passwords; i = 4 sends the right one to an
    // account that is locked by then. Each step first notes the answer to the attempt before it.
    for (int i = 0; i < 5; ++i)
        steps->push_back([=, this](ui::LoginDialog* d) {
            note_error(d);
            clock.advance(std::chrono::seconds(1));  // the lock's minutes are counted from a moving clock
            attempt(QStringLiteral("admin"), i < 4 ? QStringLiteral("Yanlis1") : QStringLiteral("Gizli123"))(d);
        });
    steps->push_back([=](ui::LoginDialog* d) {
        note_error(d);
        d->reject();
    });
    drive(steps);

    EXPECT_EQ(app::_authenticate_user(database.session()), std::nullopt);
    const QString wrong = QStringLiteral("Kullanıcı adı veya şifre hatalı.");
    // The fifth wrong password still gets the ordinary sentence. The lock shows at the sixth
    // attempt, and it holds against the correct password.
    EXPECT_EQ(errors, (QStringList{wrong, wrong, wrong, wrong, wrong,
                                   QStringLiteral("Hesap kilitli. 14 dakika sonra tekrar deneyin.")}));
}

TEST_F(SignInLoopTest, ASuccessReturnsTheUserUnderTheTrimmedNameAndOnlyThenRemembersIt) {
    const auto stored = add_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    bool remembered_at_attempt = true;
    auto steps = std::make_shared<std::vector<Step>>();
    steps->push_back([&](ui::LoginDialog* d) {
        attempt(QStringLiteral("  admin "), QStringLiteral("Gizli123"), true)(d);
        // Looked up inside the step, right after the click: the dialog has closed, but the loop
        // has not checked the password yet, so nothing may be stored.
        remembered_at_attempt = QFile::exists(remember_file());
    });
    drive(steps);

    const auto user = app::_authenticate_user(database.session());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->id, stored.id);
    EXPECT_EQ(user->username, "admin");
    // Equality is possible because the fixed clock gave the sign-in its time.
    EXPECT_EQ(user->last_login, clock.now());
    EXPECT_FALSE(remembered_at_attempt);

    // The next dialog finds the user remembered and counts down for it.
    ui::LoginDialog next;
    // A new dialog fills itself from the stored record, and with the trimmed name, not with "
    // admin " as typed.
    EXPECT_EQ(next.get_username(), "admin");
    EXPECT_EQ(next.get_password(), "Gizli123");
    EXPECT_TRUE(next.countdown_running());
}

TEST_F(SignInLoopTest, TheAutomaticSignInOfARememberedUserSignsIn) {
    add_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    const auto user = app::_authenticate_user(database.session());  // no step: the countdown accepts
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->username, "admin");
    // The automatic sign-in keeps the record, so the next start can use it again.
    EXPECT_TRUE(QFile::exists(remember_file()));
}

}  // namespace
}  // namespace varnolek
