/*
 * Tests UserDialog alone, with accounts made in memory and no database. The constructor gets a
 * parent, the account to edit or null for a new one, and the signed-in account. Tests fill the
 * fields, press the save button and read the outcome from result(), the recorded prompts and
 * get_data(). The dialog only collects and checks input, so nothing here looks for a stored
 * account.
 */
#include "varnolek/ui/dialogs/user_dialog.h"

#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using db::models::User;
using testing::find_member;

// Makes an account that exists only in memory. The dialogs receive its address, and the tests
// declare it before the dialog so that it outlives it.
User account(std::int64_t id, const QString& username, const QString& role, bool active = true,
             const QString& full_name = QStringLiteral("Veli Kaya")) {
    User u;
    u.id = id;
    u.username = username;
    u.role = role;
    u.is_active = active;
    u.full_name = full_name;
    return u;
}

QLineEdit* edit(const UserDialog& d, const char* member) { return find_member<QLineEdit>(&d, member); }

// Presses the real button instead of calling accept(), so that the checks of the form run first.
void save(UserDialog& d) { testing::click(find_member<QPushButton>(&d, "_save_btn")); }

class UserDialogTest : public ::testing::Test {
protected:
    testing::PromptAnswers prompts;
    // The signed-in account. Other accounts in these tests use ids 2 and 3, so that they differ
    // from it.
    User me = account(1, QStringLiteral("admin"), QStringLiteral("admin"));
};

TEST_F(UserDialogTest, NewAccountStartsEmptyAsActiveAdministrator) {
    UserDialog d(nullptr, nullptr, &me);
    EXPECT_EQ(d.windowTitle(), "Yeni Kullanıcı");
    EXPECT_TRUE(edit(d, "_username_input")->isEnabled());
    EXPECT_TRUE(edit(d, "_username_input")->text().isEmpty());
    auto* role = find_member<QComboBox>(&d, "_role_combo");
    ASSERT_EQ(role->count(), 3);
    // The text is for the reader and the item data holds the value that is stored. The order of
    // administrator, operator, reader matters, since other tests choose a role by index.
    EXPECT_EQ(role->currentText(), "Yönetici");
    EXPECT_EQ(role->itemData(1).toString(), "operator");
    EXPECT_EQ(role->itemData(2).toString(), "reader");
    EXPECT_TRUE(find_member<QCheckBox>(&d, "_active_checkbox")->isChecked());
    EXPECT_EQ(edit(d, "_password_input")->placeholderText(), "Şifre");
    EXPECT_EQ(edit(d, "_password_input")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(d, "_confirm_input")->echoMode(), QLineEdit::Password);
    // A null result means that the label was never created, not that it is hidden.
    EXPECT_EQ(find_member<QLabel>(&d, "self_warning"), nullptr);
    EXPECT_EQ(edit(d, "_username_input")->maxLength(), 50);
    EXPECT_EQ(edit(d, "_fullname_input")->maxLength(), 100);
}

TEST_F(UserDialogTest, EditingAnotherAccountFillsTheFormAndKeepsThePasswordUnlessTyped) {
    // A passive reader differs from the defaults of a new account in both role and flag, so the
    // form must have taken them from this account.
    const User other = account(2, QStringLiteral("veli"), QStringLiteral("reader"), false);
    UserDialog d(nullptr, &other, &me);
    EXPECT_EQ(d.windowTitle(), "Kullanıcı Düzenle");
    EXPECT_FALSE(edit(d, "_username_input")->isEnabled());
    EXPECT_EQ(edit(d, "_username_input")->text(), "veli");
    EXPECT_EQ(edit(d, "_fullname_input")->text(), "Veli Kaya");
    EXPECT_EQ(find_member<QComboBox>(&d, "_role_combo")->currentText(), "Okuyucu");
    EXPECT_FALSE(find_member<QCheckBox>(&d, "_active_checkbox")->isChecked());
    EXPECT_TRUE(find_member<QComboBox>(&d, "_role_combo")->isEnabled());
    EXPECT_EQ(edit(d, "_password_input")->placeholderText(), "Yeni şifre (boş bırakılırsa değişmez)");
    EXPECT_EQ(find_member<QLabel>(&d, "self_warning"), nullptr);

    // A confirmation without a password is ignored.
    testing::type_text(edit(d, "_confirm_input"), "whatever");
    save(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.asked().empty());
    const UserData data = d.get_data();
    EXPECT_EQ(data.username, "veli");
    EXPECT_EQ(data.role, "reader");
    EXPECT_FALSE(data.is_active);
    // No value means that the stored password stays. The confirmation typed above must not turn it
    // into a change.
    EXPECT_FALSE(data.password.has_value());
}

TEST_F(UserDialogTest, EditingOneselfWarnsAndLocksRoleAndActiveFlag) {
    // The same account is passed as the edited and as the signed-in one, which is what brings up
    // the warning and the locks.
    UserDialog d(nullptr, &me, &me);
    auto* warning = find_member<QLabel>(&d, "self_warning");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "⚠️ Kendi hesabınızı düzenliyorsunuz");
    EXPECT_FALSE(find_member<QComboBox>(&d, "_role_combo")->isEnabled());
    EXPECT_FALSE(find_member<QCheckBox>(&d, "_active_checkbox")->isEnabled());
    save(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Locked fields still deliver their values, so saving one's own account keeps role and flag.
    EXPECT_EQ(d.get_data().role, "admin");
    EXPECT_TRUE(d.get_data().is_active);
}

// An unknown stored role never becomes the highest right: nothing is selected and saving asks.
TEST_F(UserDialogTest, UnknownStoredRoleSelectsNoneAndSavingAsksForOne) {
    // "Admin" differs from "admin" only in its first letter. Roles are compared exactly, so it
    // counts as unknown.
    const User odd = account(3, QStringLiteral("odd"), QStringLiteral("Admin"));
    UserDialog d(nullptr, &odd, &me);
    auto* role = find_member<QComboBox>(&d, "_role_combo");
    EXPECT_EQ(role->currentIndex(), -1);
    EXPECT_EQ(role->placeholderText(), "Rol seçin");
    d.show();
    save(d);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Rol seçilmelidir."});
    EXPECT_EQ(d.focusWidget(), role);

    // Index 2 is the reader. The same dialog accepts once a role is chosen, so the refusal leaves
    // it usable.
    role->setCurrentIndex(2);
    prompts.clear();
    save(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.get_data().role, "reader");
}

// One filled form and its outcome: the message of the refusal and the member name of the field
// that must get the focus. The user name is used only for new accounts.
struct FormCase {
    const char* name;
    bool edit_mode;
    QString username, full_name, password, confirm;
    QString message;  // empty: accepted
    const char* focus;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class UserDialogValidation : public UserDialogTest, public ::testing::WithParamInterface<FormCase> {};

// The dialog must stop at the first fault, so exactly one box is expected, and it must stay open
// with the cursor in the field at fault.
TEST_P(UserDialogValidation, ReportsTheFirstFaultAndFocusesItsField) {
    const FormCase& c = GetParam();
    const User other = account(2, QStringLiteral("stored"), QStringLiteral("operator"));
    UserDialog d(nullptr, c.edit_mode ? &other : nullptr, &me);
    // The user name cannot be changed when editing, so it is typed only into the form for a new
    // account.
    if (!c.edit_mode) testing::type_text(edit(d, "_username_input"), c.username);
    testing::type_text(edit(d, "_fullname_input"), c.full_name);
    testing::type_text(edit(d, "_password_input"), c.password);
    testing::type_text(edit(d, "_confirm_input"), c.confirm);
    d.show();
    save(d);
    if (c.message.isEmpty()) {
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(prompts.asked().empty());
        return;
    }
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(prompts.boxes(), std::vector<QString>{"Hata|" + c.message});
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Warning);
    EXPECT_EQ(d.focusWidget(), edit(d, c.focus));
}

// Length comes before the kinds of character: "123456" has no letters either, yet only its length
// is reported. Letters count, not bytes, so "Şifreğü1" passes with exactly 8. Blanks count as
// well: " Ab 12 c " is 9 characters long but only 5 without them. Names are trimmed before they
// are measured, which leaves two letters of " ab ". Passwords are not trimmed, so one trailing
// blank makes the two differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDialogValidation,
    ::testing::Values(
        FormCase{"BlankName", false, "   ", "Ali", "Gizli123", "Gizli123", "Kullanıcı adı gereklidir.", "_username_input"},
        FormCase{"EverythingEmpty", false, "", "", "", "", "Kullanıcı adı gereklidir.", "_username_input"},
        FormCase{"TwoLettersInBlanks", false, " ab ", "Ali", "Gizli123", "Gizli123",
                 "Kullanıcı adı en az 3 karakter olmalıdır.", "_username_input"},
        FormCase{"BlankFullName", false, "ali", "  ", "Gizli123", "Gizli123", "Ad soyad gereklidir.", "_fullname_input"},
        FormCase{"NewWithoutPassword", false, "ali", "Ali", "", "", "Şifre gereklidir.", "_password_input"},
        // A new or reset password passes the rule of the set-up wizard.
        FormCase{"SevenCharacters", false, "ali", "Ali", "Gizli12", "Gizli12", "Şifre en az 8 karakter olmalıdır.",
                 "_password_input"},
        FormCase{"SixDigitsOfOldTimes", false, "ali", "Ali", "123456", "123456", "Şifre en az 8 karakter olmalıdır.",
                 "_password_input"},
        FormCase{"NoCapital", false, "ali", "Ali", "gizli1234", "gizli1234", "Şifre en az bir büyük harf içermelidir.",
                 "_password_input"},
        FormCase{"NoSmallLetter", false, "ali", "Ali", "GİZLİ1234", "GİZLİ1234", "Şifre en az bir küçük harf içermelidir.",
                 "_password_input"},
        FormCase{"NoDigit", false, "ali", "Ali", "Gizlişifre", "Gizlişifre", "Şifre en az bir rakam içermelidir.",
                 "_password_input"},
        FormCase{"TurkishLettersCount", false, "ali", "Ali", "Şifreğü1", "Şifreğü1", "", ""},
        FormCase{"BlanksCountTowardsLength", false, "ali", "Ali", " Ab 12 c ", " Ab 12 c ", "", ""},
        FormCase{"EmptyConfirmation", false, "ali", "Ali", "Gizli123", "", "Şifreler eşleşmiyor.", "_confirm_input"},
        FormCase{"TrailingBlankDiffers", false, "ali", "Ali", "Gizli123 ", "Gizli123", "Şifreler eşleşmiyor.",
                 "_confirm_input"},
        FormCase{"EditWithoutPassword", true, "", "Veli", "", "", "", ""},
        FormCase{"EditWeakReset", true, "", "Veli", "abcdefgh", "abcdefgh", "Şifre en az bir büyük harf içermelidir.",
                 "_password_input"},
        FormCase{"EditEmptyFullName", true, "", "", "", "", "Ad soyad gereklidir.", "_fullname_input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDialogTest, DataCarriesTrimmedNamesAndThePasswordAsTyped) {
    UserDialog d(nullptr, nullptr, &me);
    testing::type_text(edit(d, "_username_input"), "  mehmet ");
    testing::type_text(edit(d, "_fullname_input"), " Mehmet Öz ");
    find_member<QComboBox>(&d, "_role_combo")->setCurrentIndex(1);
    find_member<QCheckBox>(&d, "_active_checkbox")->setChecked(false);
    // Nine characters with blanks at both ends and inside. They belong to the password and must
    // come out unchanged, while the names above lose theirs.
    testing::type_text(edit(d, "_password_input"), " Pa ss 1 ");
    testing::type_text(edit(d, "_confirm_input"), " Pa ss 1 ");
    save(d);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const UserData data = d.get_data();
    EXPECT_EQ(data.username, "mehmet");
    EXPECT_EQ(data.full_name, "Mehmet Öz");
    EXPECT_EQ(data.role, "operator");
    EXPECT_FALSE(data.is_active);
    EXPECT_EQ(data.password, QString(" Pa ss 1 "));
}

TEST_F(UserDialogTest, CancelAndEscapeRejectWithoutValidating) {
    UserDialog cancelled(nullptr, nullptr, &me);
    testing::click(find_member<QPushButton>(&cancelled, "_cancel_btn"));
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);

    UserDialog escaped(nullptr, nullptr, &me);
    // A fresh dialog already has the result Rejected. Setting Accepted first makes sure that it is
    // the Escape key that changes it.
    escaped.setResult(QDialog::Accepted);
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_FALSE(escaped.isVisible());
    // Both forms were still unfilled and would have failed the checks, so the absence of a box
    // shows that no check ran.
    EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
}  // namespace varnolek::ui::dialogs
