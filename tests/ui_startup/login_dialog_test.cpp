// The sign-in dialog: its form, its refusals of empty fields, Enter and Escape, and the
// remembered-user file as far as the dialog itself touches it.
#include "tests/support/printers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/ui/login_dialog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek {
namespace {

// Gives every test a data folder and a key folder of its own, so that remembered users never leak
// from one test into the next.
class LoginDialogTest : public testing::DataDirTest {
protected:
    // Reading a remembered password may make a protection key: never in the real home folder.
    QTemporaryDir key_home;
    // Declared after key_home, because members are initialised in that order and the path must
    // exist first. On the way out the order is reversed, so the variable is released before the
    // folder is deleted.
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};

    QString remember_file() const { return data_dir.file(QStringLiteral("remember_me.json")); }
    // Returns void because ASSERT_TRUE may only be used in such a function. The file is closed
    // when f goes out of scope, so a dialog built afterwards reads the full content.
    void write_remember_file(const QByteArray& content) const {
        QFile f(remember_file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    template <class T>
    static T* member(QWidget* dialog, const char* name) {
        // Uses EXPECT and not ASSERT, since this function returns a value; the name in the message
        // tells which widget was not found.
        T* w = testing::find_member<T>(dialog, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(LoginDialogTest, TheFormAsItOpens) {
    ui::LoginDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "VARNOLEK - Giriş");
    EXPECT_EQ(dialog.size(), QSize(400, 580));
    // Equal limits mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(member<QLabel>(&dialog, "_version_label")->text(), "v1.3.0");
    EXPECT_EQ(member<QLineEdit>(&dialog, "_password_input")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(testing::find_all_named<QLineEdit>(&dialog, "loginInput").size(), 2);
    EXPECT_EQ(testing::find_all_named<QLabel>(&dialog, "loginLabel").size(), 2);
    // isVisible() is false for every child of a window that is not shown, so the dialog must be
    // shown before the hidden parts can be checked.
    dialog.show();
    EXPECT_FALSE(member<QLabel>(&dialog, "_error_label")->isVisible());
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisible());
    EXPECT_FALSE(member<QCheckBox>(&dialog, "_remember_checkbox")->isChecked());
    EXPECT_FALSE(dialog.countdown_running());
}

// One pair of inputs with the refusal it must cause: the message in the error label and the field
// that receives the focus.
struct EmptyFieldCase {
    const char* name;
    const char* username;
    const char* password;
    const char* message;
    const char* focused;  // member that gets the focus
};
void PrintTo(const EmptyFieldCase& c, std::ostream* os) { *os << c.name; }

class LoginEmptyFieldTest : public LoginDialogTest, public ::testing::WithParamInterface<EmptyFieldCase> {};

TEST_P(LoginEmptyFieldTest, IsRefusedInTheLabelAndLeavesTheRememberedUserAlone) {
    const auto& c = GetParam();
    write_remember_file("{\"username\": \"ali\"}");  // unusable, so no countdown; must stay
    ui::LoginDialog dialog;
    dialog.show();
    testing::type_text(member<QLineEdit>(&dialog, "_username_input"), QString::fromUtf8(c.username));
    testing::type_text(member<QLineEdit>(&dialog, "_password_input"), QString::fromUtf8(c.password));
    testing::click(member<QPushButton>(&dialog, "_login_button"));

    auto* error = member<QLabel>(&dialog, "_error_label");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QString::fromUtf8(c.message));
    // focusWidget() names the child that has the focus within the dialog, or would get it once the
    // window is active, so this does not depend on the window being in front.
    EXPECT_EQ(dialog.focusWidget(), member<QWidget>(&dialog, c.focused));
    // The box is not ticked, and an accepted attempt would delete the file in that state. A
    // refused one must stop before that step.
    EXPECT_TRUE(QFile::exists(remember_file()));
}

// With both fields empty the user name is reported first. A name of three blanks counts as empty
// because it is trimmed before the check.
INSTANTIATE_TEST_SUITE_P(
    Fields, LoginEmptyFieldTest,
    ::testing::Values(EmptyFieldCase{"both_empty", "", "", "Kullanıcı adı boş olamaz.", "_username_input"},
                      EmptyFieldCase{"blank_user_name", "   ", "Gizli123", "Kullanıcı adı boş olamaz.", "_username_input"},
                      EmptyFieldCase{"empty_password", "admin", "", "Şifre boş olamaz.", "_password_input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginDialogTest, AnAcceptedAttemptTrimsTheNameKeepsThePasswordAndForgetsAnUntickedUser) {
    // An object without a user starts no countdown and leaves the box unticked, yet gives the
    // dialog a file to delete.
    write_remember_file("{}");
    ui::LoginDialog dialog;
    dialog.show();
    testing::type_text(member<QLineEdit>(&dialog, "_username_input"), QStringLiteral("  şahin  "));
    // Two blanks are a valid password: it is neither trimmed nor taken for empty, while the name "
    // şahin  " comes back as "şahin".
    testing::type_text(member<QLineEdit>(&dialog, "_password_input"), QStringLiteral("  "));
    // An error left from an earlier attempt must be gone once the next one is accepted.
    dialog.show_error(QStringLiteral("eski hata"));
    testing::click(member<QPushButton>(&dialog, "_login_button"));

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.get_username(), "şahin");
    EXPECT_EQ(dialog.get_password(), "  ");
    EXPECT_FALSE(member<QLabel>(&dialog, "_error_label")->isVisible());
    EXPECT_FALSE(QFile::exists(remember_file()));
}

// Accepting only means that both fields were filled in; the password may still be wrong. The
// dialog therefore just reports the wish through remember_requested(), and saving is a separate
// call to _save_remembered_user().
TEST_F(LoginDialogTest, ATickedBoxWritesNothingBeforeTheSignInHasSucceeded) {
    ui::LoginDialog dialog;
    dialog.show();
    testing::type_text(member<QLineEdit>(&dialog, "_username_input"), QStringLiteral("admin"));
    testing::type_text(member<QLineEdit>(&dialog, "_password_input"), QStringLiteral("yanlış"));
    testing::click(member<QCheckBox>(&dialog, "_remember_checkbox"));
    testing::click(member<QPushButton>(&dialog, "_login_button"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.remember_requested());
    EXPECT_FALSE(QFile::exists(remember_file()));
}

TEST_F(LoginDialogTest, EnterInTheNameFieldOnlyMovesOnAndEnterInThePasswordFieldSignsIn) {
    ui::LoginDialog dialog;
    dialog.show();
    // Focus moves between fields as it does for a user only while the window is the active one.
    QApplication::setActiveWindow(&dialog);
    auto* name = member<QLineEdit>(&dialog, "_username_input");
    auto* password = member<QLineEdit>(&dialog, "_password_input");
    name->setFocus();
    testing::type_text(name, QStringLiteral("admin"));
    // The password is still empty here, so an attempt to sign in would show the refusal. The
    // hidden label below proves that Enter made no attempt.
    testing::press_enter(name);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(member<QLabel>(&dialog, "_error_label")->isVisible());
    EXPECT_EQ(dialog.focusWidget(), password);

    testing::type_text(password, QStringLiteral("Gizli123"));
    testing::press_enter(password);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, EscapeRejects) {
    ui::LoginDialog dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // A dialog that has not finished also reports Rejected, so it is the closed window that shows
    // Escape had an effect.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The parameter is the raw content of the file, written byte for byte.
class UnusableRememberFileTest : public LoginDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableRememberFileTest, CountsAsNoRememberedUserAndStaysOnDisk) {
    write_remember_file(GetParam());
    // The dialog is never shown: the file is read while it is being built, so its state can be
    // checked at once.
    ui::LoginDialog dialog;
    EXPECT_EQ(dialog.get_username(), QString());
    EXPECT_EQ(dialog.get_password(), QString());
    EXPECT_FALSE(dialog.remember_requested());
    EXPECT_FALSE(dialog.countdown_running());
    EXPECT_TRUE(QFile::exists(remember_file()));
}

// The cases go from the outside in: no JSON at all, JSON that is not an object, a missing
// password, an empty name, a password that is not Base64 or not sealed, a name of the wrong type,
// and bytes that are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Files, UnusableRememberFileTest,
                         ::testing::Values("", "not json", "[1, 2]", "{\"username\": \"admin\"}",
                                           "{\"username\": \"\", \"password\": \"QUJD\"}",
                                           "{\"username\": \"admin\", \"password\": \"not base64!\"}",
                                           // Base64 of a plain password: not protected, never accepted.
                                           "{\"username\": \"admin\", \"password\": \"R2l6bGkxMjM=\"}",
                                           "{\"username\": 5, \"password\": \"QUJD\"}", "\xff\xfe{}"));

}  // namespace
}  // namespace varnolek
