/*
 * Drives the form with which signed-in users change their own password, against a real account in
 * the database. The fixture creates the account, signs it in, builds the page and picks out its
 * three fields and the button. A test fills the fields, clicks, and then looks at the recorded
 * message boxes, the audit rows and the users table. Time stands still unless a test advances the
 * clock, which is how the sign-in time and the account lock are checked to the minute.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "varnolek/app.h"
#include "varnolek/core/auth.h"
#include "varnolek/ui/login_dialog.h"

#include "tests/support/fixed_clock.h"
#include "tests/support/temp_data_dir.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>

namespace varnolek::ui::pages {
namespace {

using db::models::User;
using testing::SettingsTest;

// It has no capital letter and no digit, so the form would refuse it as a new password; as the
// current password it is accepted.
const QString CURRENT = QStringLiteral("eski-sifre");

class OwnPasswordTest : public SettingsTest {
protected:
    // Members are initialised in the order they are declared, and that order matters here: the
    // clock must stand at 09:30 before the sign-in, the user must exist before the page, and the
    // page before the field pointers taken from it.
    testing::FixedClock clock{utils::LocalDateTime(2026, 3, 5, 9, 30, 0)};
    // Signed in the way the login dialog does it, so that last_login is set.
    User user = [this] {
        database.session().get_session([](db::Session& s) {
            core::AuthService(s).create_user(QStringLiteral("ayse"), CURRENT, QStringLiteral("Ayşe <Çınar>"),
                                             QStringLiteral("operator"));
        });
        return database.session().get_session([](db::Session& s) { return core::AuthService(s).authenticate(QStringLiteral("ayse"), CURRENT); });
    }();
    std::unique_ptr<SettingsPage> page = make_page(user);
    // The page owns these widgets, so the pointers hold only as long as the page does.
    QLineEdit* current = member<QLineEdit>(page.get(), "_current_password");
    QLineEdit* fresh = member<QLineEdit>(page.get(), "_new_password");
    QLineEdit* confirm = member<QLineEdit>(page.get(), "_confirm_password");
    QPushButton* change = member<QPushButton>(page.get(), "_change_password_btn");

    // The arguments are the current password, the new one and its confirmation.
    void fill(const QString& a, const QString& b, const QString& c) {
        for (auto [edit, text] : {std::pair{current, a}, std::pair{fresh, b}, std::pair{confirm, c}}) {
            // Characters beyond the keyboard (emoji) arrive pasted.
            bool typable = true;
            // A character outside the basic plane takes two surrogate QChars. One such character
            // sends the whole text through setText; Turkish letters are single units and are still
            // typed.
            for (QChar ch : text) typable = typable && !ch.isSurrogate();
            if (typable) testing::type_text(edit, text);
            else edit->setText(text);
        }
    }
    // This is a real sign-in, and a successful one sets last_login, so a test reads the stored
    // value before it calls this. Errors other than a refused sign-in are not caught and fail the
    // test.
    bool signs_in_with(const QString& password) {
        try {
            database.session().get_session([&](db::Session& s) { core::AuthService(s).authenticate(QStringLiteral("ayse"), password); });
            return true;
        } catch (const core::AuthenticationError&) {
            return false;
        }
    }
    // Counts the rows of the whole table for this action, whoever caused them.
    std::int64_t audit(const char* action) { return database.raw_int("SELECT COUNT(*) FROM audit_log WHERE action = ?", QString::fromLatin1(action)); }
    // Read from the table, since the user member is a copy taken at sign-in and does not follow
    // later changes.
    std::int64_t failed_attempts() { return database.raw_int("SELECT failed_attempts FROM users WHERE username = 'ayse'"); }
};

TEST_F(OwnPasswordTest, TheSessionGroupShowsTheSignedInUserAsStored) {
    QStringList texts;
    // For this operator the password form is on the tab with index 2; for the admin below the same
    // group is found at index 3.
    for (QLabel* label : page->_tabs->widget(2)->findChild<QGroupBox*>()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("<b>ayse</b>")) << texts.join(" / ").toStdString();
    EXPECT_TRUE(texts.contains("<b>Ayşe &lt;Çınar&gt;</b>")) << "a stored name is shown as text, never as markup";
    EXPECT_TRUE(texts.contains("<b>operator</b>"));
    EXPECT_TRUE(texts.contains("05.03.2026 09:30"));
    for (QLineEdit* edit : {current, fresh, confirm}) EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(current->placeholderText(), "Mevcut şifrenizi girin");
    EXPECT_EQ(change->text(), "Şifreyi Değiştir");

    // This user is only added and never signed in, so a dash is expected among the labels.
    User never = database.add_user(QStringLiteral("yeni"), QStringLiteral("admin"));
    auto other = make_page(never);
    QStringList other_texts;
    for (QLabel* label : other->_tabs->widget(3)->findChild<QGroupBox*>()->findChildren<QLabel*>()) other_texts << label->text();
    EXPECT_TRUE(other_texts.contains("<b>admin</b>"));
    EXPECT_TRUE(other_texts.contains("-"));
}

TEST_F(OwnPasswordTest, FormChecksComeFirstAndTouchNoRecord) {
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* warning;
    };
    // The rows follow the order of the checks: empty fields, then the comparison, the length, the
    // capital letter and the digit. "abcde" and "abcdf" are also too short, yet the warning is
    // about the mismatch.
    const Case cases[] = {
        {"", "Yenisifre1", "Yenisifre1", "Tüm alanları doldurun."},
        {"eski-sifre", "", "Yenisifre1", "Tüm alanları doldurun."},
        {"", "", "", "Tüm alanları doldurun."},
        {"eski-sifre", "abcde", "abcdf", "Yeni şifreler eşleşmiyor."},  // the comparison comes before the length
        // The rule of every password the program sets, as the set-up wizard has it.
        {"eski-sifre", "Abcde12", "Abcde12", "Şifre en az 8 karakter olmalıdır."},
        {"eski-sifre", "Ab1😀😀😀😀", "Ab1😀😀😀😀", "Şifre en az 8 karakter olmalıdır."},  // seven characters, eleven UTF-16 units
        {"eski-sifre", "yenisifre1", "yenisifre1", "Şifre en az bir büyük harf içermelidir."},
        {"eski-sifre", "Yenisifre", "Yenisifre", "Şifre en az bir rakam içermelidir."},
        {"yanlış ama", "Yenisifre1 ", "Yenisifre1", "Yeni şifreler eşleşmiyor."},  // blanks belong to the password
    };
    for (const Case& c : cases) {
        prompts.clear();
        fill(QString::fromUtf8(c.current), QString::fromUtf8(c.fresh), QString::fromUtf8(c.confirm));
        testing::click(change);
        // Comparing the whole list proves that exactly one box appeared, so a click stops at the
        // first rule broken. That needs the clear at the top of each round.
        EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Uyarı|" + QString::fromUtf8(c.warning)}) << c.fresh;
        EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
        EXPECT_EQ(fresh->text(), QString::fromUtf8(c.fresh)) << "the fields keep what was typed";
    }
    // The last case has a wrong current password as well, and still nothing is counted: the
    // account is not consulted until the form checks have passed.
    EXPECT_EQ(failed_attempts(), 0);
    EXPECT_EQ(audit("LOGIN_FAILED"), 0);
    EXPECT_EQ(audit("PASSWORD_CHANGE"), 0);
}

TEST_F(OwnPasswordTest, ARightCurrentPasswordChangesItAndClearsTheFields) {
    const QString last_login_shown = QStringLiteral("05.03.2026 09:30");
    // Moves the change to 09:50, so that the stored sign-in time can be told apart from the 09:30
    // the page shows.
    clock.advance(std::chrono::minutes(20));
    // Without its outer blanks this is "Yeni 1a", seven characters and below the minimum of eight,
    // so a form that trimmed its input would refuse it.
    fill(CURRENT, QStringLiteral("  Yeni 1a "), QStringLiteral("  Yeni 1a "));  // eight characters with the blanks
    testing::click(change);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Şifreniz değiştirildi."});
    for (QLineEdit* edit : {current, fresh, confirm}) EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(audit("PASSWORD_CHANGE"), 1);
    // The stored time is that of the change, not of the first sign-in: a successful change moves
    // last_login too. It is read here because the sign-ins below would set it again.
    EXPECT_EQ(database.raw_text("SELECT last_login FROM users WHERE username = 'ayse'"),
              std::optional<QString>(QStringLiteral("2026-03-05 09:50:00.000000")));
    EXPECT_TRUE(signs_in_with(QStringLiteral("  Yeni 1a ")));
    EXPECT_FALSE(signs_in_with(QStringLiteral("Yeni 1a")));
    EXPECT_FALSE(signs_in_with(CURRENT));

    // The session group still shows the sign-in that opened the window.
    QStringList texts;
    for (QLabel* label : page->_tabs->widget(2)->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(last_login_shown));

    // The same password again is accepted too.
    prompts.clear();
    fill(QStringLiteral("  Yeni 1a "), QStringLiteral("  Yeni 1a "), QStringLiteral("  Yeni 1a "));
    testing::click(change);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Şifreniz değiştirildi."});
}

// With "Beni hatırla" on, the remembered sign-in is renewed with the new password: the next start
// signs in by itself, and no failed sign-in is counted against the account.
TEST_F(OwnPasswordTest, ARememberedSignInIsRenewedAndTheNextStartSignsIn) {
    // The folder is declared before the variable that points to it, so it is removed only after
    // the variable's scope has ended.
    QTemporaryDir key_home;
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};
    // Remembered with the old password, before the change. If the change left it as it is, the
    // next start would try a password that no longer works.
    LoginDialog::_save_remembered_user(QStringLiteral("ayse"), CURRENT);
    fill(CURRENT, QStringLiteral("Yenisifre1"), QStringLiteral("Yenisifre1"));
    testing::click(change);
    ASSERT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Şifreniz değiştirildi."});

    // The dialog counts down and signs in; shown without a countdown, it would be back after a
    // refused sign-in, waiting for the user.
    bool shown_again = false;
    // The call below does not return while a dialog waits for the user, so the timer looks from
    // within the event loop every 50 ms. Rejecting the dialog turns a refused sign-in into a
    // failed expectation instead of a hanging test.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (LoginDialog* dialog = testing::visible_top_level<LoginDialog>(); dialog && !dialog->countdown_running()) {
            shown_again = true;
            dialog->reject();
        }
    });
    watch.start(50);
    const std::optional<User> next_start = app::_authenticate_user(database.session());
    EXPECT_FALSE(shown_again);
    ASSERT_TRUE(next_start.has_value());
    EXPECT_EQ(next_start->username, QStringLiteral("ayse"));
    // Zero shows that the new password was tried at once, not the old one first.
    EXPECT_EQ(failed_attempts(), 0);
    EXPECT_EQ(audit("LOGIN_FAILED"), 0);
    EXPECT_TRUE(QFile::exists(LoginDialog::_get_remember_file()));
}

// Only the signed-in user's own remembered sign-in is renewed; another one stays as it was.
TEST_F(OwnPasswordTest, AnotherUsersRememberedSignInStaysAsItWas) {
    QTemporaryDir key_home;
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};
    LoginDialog::_save_remembered_user(QStringLiteral("mehmet"), QStringLiteral("Mehmet-1234"));
    QFile file(LoginDialog::_get_remember_file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Raw bytes are compared, so the file does not have to be understood here, and any rewriting
    // that alters it would show.
    const QByteArray before = file.readAll();
    // Closed so that the second open starts reading from the beginning again.
    file.close();
    fill(CURRENT, QStringLiteral("Yenisifre1"), QStringLiteral("Yenisifre1"));
    testing::click(change);
    ASSERT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Şifreniz değiştirildi."});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(OwnPasswordTest, WrongCurrentPasswordsCountAndTheFifthLocksTheAccount) {
    // The fifth attempt still gets the plain answer that the password is wrong; the lock is
    // reported only at the next try.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        prompts.clear();
        fill(QStringLiteral("yanlis-%1").arg(attempt), QStringLiteral("Yenisifre1"), QStringLiteral("Yenisifre1"));
        testing::click(change);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Mevcut şifre yanlış."}) << attempt;
        EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
        EXPECT_EQ(failed_attempts(), attempt);
        EXPECT_EQ(current->text(), QStringLiteral("yanlis-%1").arg(attempt));
    }
    EXPECT_EQ(audit("LOGIN_FAILED"), 5);

    prompts.clear();
    // With a lock of fifteen minutes, 14 minutes and 30 seconds are left, which the message gives
    // as 14 whole minutes. Even the right password is refused during that time.
    clock.advance(std::chrono::seconds(30));
    fill(CURRENT, QStringLiteral("Yenisifre1"), QStringLiteral("Yenisifre1"));
    testing::click(change);
    EXPECT_EQ(prompts.boxes(),
              std::vector<QString>{"Hata|Şifre değiştirilemedi:\nHesap kilitli. 14 dakika sonra tekrar deneyin."});
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    EXPECT_EQ(audit("PASSWORD_CHANGE"), 0);
    EXPECT_EQ(current->text(), CURRENT);

    // Once the lock has run out the right password works again.
    clock.advance(std::chrono::minutes(15));
    prompts.clear();
    testing::click(change);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Şifreniz değiştirildi."});
    // The successful change sets the counter back from five to zero.
    EXPECT_EQ(failed_attempts(), 0);
}

TEST_F(OwnPasswordTest, ADisabledAccountOrAnUnreachableDatabaseIsACriticalBox) {
    // Changed directly in the table while the page is open; the page was built from a user read
    // earlier, so the refusal has to come from the stored record.
    database.session().get_session([](db::Session& s) {
        SQLite::Statement q(s.db(), "UPDATE users SET is_active = 0 WHERE username = 'ayse'");
        q.exec();
    });
    fill(CURRENT, QStringLiteral("Yenisifre1"), QStringLiteral("Yenisifre1"));
    testing::click(change);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Şifre değiştirilemedi:\nBu hesap devre dışı bırakılmış."});
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);

    prompts.clear();
    // The fields are still filled from the first try. The engine is reopened before the
    // assertions, so that a fatal one cannot leave it closed for the tear-down.
    database.engine().close_all();
    testing::click(change);
    database.engine().reopen();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    // Only the beginning is compared, because the rest is the text of the database error.
    EXPECT_TRUE(prompts.last().text.startsWith("Şifre değiştirilemedi:\n")) << prompts.last().text.toStdString();
    EXPECT_EQ(fresh->text(), "Yenisifre1");
}

}  // namespace
}  // namespace varnolek::ui::pages
