// The first-run wizard: the administrator account rules, the page flow and what it hands over.
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/ui/setup_wizard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnolek {
namespace {

// Tests the administrator rules twice over: as a plain function on a table of entries, and through
// the wizard's own buttons and fields. check_admin_account returns the first broken rule's
// sentence or nothing, and the account page shows that sentence when Next is pressed. The pages
// run from 0 to 3, and Finish on the last one emits setup_completed while the wizard is still
// open. A receiver can call fail_setup during that signal to keep it open for another try, so the
// emission has to reach the receiver directly.
struct RuleCase {
    const char* name;
    const char* username;
    const char* password;
    const char* confirm;
    const char* message;  // nullptr: every rule holds
};
// Lets GoogleTest name the row in a failure message instead of dumping the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class AdminAccountRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AdminAccountRulesTest, TheFirstFailingRuleSpeaks) {
    const auto& c = GetParam();
    const auto message = ui::check_admin_account(QString::fromUtf8(c.username), QString::fromUtf8(c.password),
                                                 QString::fromUtf8(c.confirm));
    // The two outcomes are kept apart because building a QString from a null pointer would give an
    // empty message, not the absence of one.
    if (c.message == nullptr)
        EXPECT_EQ(message, std::nullopt);
    else
        EXPECT_EQ(message, std::optional<QString>(QString::fromUtf8(c.message)));
}

// Each refused row names the sentence of the rule that speaks first. The letter and digit rules go
// by Unicode, not ASCII: "½" is accepted inside a user name but does not satisfy the password's
// digit rule, while "²" and "٣" do. "Ⓐ" counts as a capital, the title-case "ǅ" does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, AdminAccountRulesTest,
    ::testing::Values(
        RuleCase{"valid", "admin", "Gizli123", "Gizli123", nullptr},
        RuleCase{"two_characters", "ab", "Gizli123", "Gizli123", "Kullanıcı adı en az 3 karakter olmalıdır."},
        // Code points, not UTF-16 units: two letters beyond U+FFFF are still two characters.
        RuleCase{"two_astral_letters", "\U0001D400\U0001D401", "Gizli123", "Gizli123",
                 "Kullanıcı adı en az 3 karakter olmalıdır."},
        RuleCase{"short_name_wins_over_short_password", "ab", "x", "", "Kullanıcı adı en az 3 karakter olmalıdır."},
        RuleCase{"digits_only_name", "123", "Gizli123", "Gizli123", nullptr},
        RuleCase{"turkish_letters_name", "çğıİöşü", "Gizli123", "Gizli123", nullptr},
        RuleCase{"blank_inside_name", "ali veli", "Gizli123", "Gizli123",
                 "Kullanıcı adı sadece harf ve rakam içermelidir."},
        RuleCase{"leading_blank_name", " admin", "Gizli123", "Gizli123",
                 "Kullanıcı adı sadece harf ve rakam içermelidir."},
        RuleCase{"underscore_name", "ali_v", "Gizli123", "Gizli123", "Kullanıcı adı sadece harf ve rakam içermelidir."},
        RuleCase{"dot_name", "ali.v", "Gizli123", "Gizli123", "Kullanıcı adı sadece harf ve rakam içermelidir."},
        RuleCase{"hyphen_name", "ali-v", "Gizli123", "Gizli123", "Kullanıcı adı sadece harf ve rakam içermelidir."},
        RuleCase{"roman_numeral_and_fraction_in_name", "aliⅫ½", "Gizli123", "Gizli123", nullptr},
        RuleCase{"seven_characters", "admin", "Gizli12", "Gizli12", "Şifre en az 8 karakter olmalıdır."},
        RuleCase{"no_capital", "admin", "gizli123", "gizli123", "Şifre en az bir büyük harf içermelidir."},
        RuleCase{"no_small_letter", "admin", "GIZLI123", "GIZLI123", "Şifre en az bir küçük harf içermelidir."},
        RuleCase{"no_digit", "admin", "GizliSifre", "GizliSifre", "Şifre en az bir rakam içermelidir."},
        RuleCase{"dotted_capital_and_dotless_small", "admin", "İı123456", "İı123456", nullptr},
        RuleCase{"circled_capital_counts_as_capital", "admin", "Ⓐgizli123", "Ⓐgizli123", nullptr},
        RuleCase{"title_case_is_no_capital", "admin", "ǅgizli123", "ǅgizli123", "Şifre en az bir büyük harf içermelidir."},
        RuleCase{"ordinal_indicator_is_small", "admin", "GIZLIª123", "GIZLIª123", nullptr},
        RuleCase{"superscript_digit_counts", "admin", "Gizlisif²", "Gizlisif²", nullptr},
        RuleCase{"arabic_indic_digit_counts", "admin", "Gizlisif٣", "Gizlisif٣", nullptr},
        RuleCase{"fraction_is_no_digit", "admin", "Gizlisif½", "Gizlisif½", "Şifre en az bir rakam içermelidir."},
        RuleCase{"blanks_and_symbols_allowed", "admin", " Gizli 1!", " Gizli 1!", nullptr},
        RuleCase{"empty_confirmation", "admin", "Gizli123", "", "Şifreler eşleşmiyor."},
        RuleCase{"confirmation_differs_in_case", "admin", "Gizli123", "gizli123", "Şifreler eşleşmiyor."}),
    [](const auto& info) { return std::string(info.param.name); });

QLineEdit* input(QWidget* wizard, const char* member) { return testing::find_member<QLineEdit>(wizard, member); }

// The wizard has one Next button for all its pages, so its enabled state speaks for whichever page
// is current.
QAbstractButton* next_button(QWizard& wizard) { return wizard.button(QWizard::NextButton); }

// Fills the wizard up to the completion page with these entries.
void walk_to_completion(ui::SetupWizard& wizard, const QString& org_name, const QString& org_unit,
                        const QString& full_name) {
    // The first page asks for nothing, so Next leads straight to the organisation page.
    testing::click(next_button(wizard));
    testing::type_text(input(&wizard, "_org_name_input"), org_name);
    testing::type_text(input(&wizard, "_org_unit_input"), org_unit);
    // Works only with a non-empty org_name, since Next stays disabled without one; org_unit may be
    // empty.
    testing::click(next_button(wizard));
    testing::type_text(input(&wizard, "_fullname_input"), full_name);
    testing::type_text(input(&wizard, "_username_input"), QStringLiteral("admin"));
    testing::type_text(input(&wizard, "_password_input"), QStringLiteral("Gizli123"));
    testing::type_text(input(&wizard, "_password_confirm_input"), QStringLiteral("Gizli123"));
    // This press runs the account rules. "admin" with "Gizli123" typed twice passes them all, so
    // the wizard arrives at page 3.
    testing::click(next_button(wizard));
}

TEST(SetupWizardTest, WindowAndButtonTexts) {
    ui::SetupWizard wizard;
    EXPECT_EQ(wizard.windowTitle(), "VARNOLEK - İlk Kurulum");
    EXPECT_EQ(wizard.size(), QSize(600, 500));
    // Equal limits mean the user cannot resize the window.
    EXPECT_EQ(wizard.minimumSize(), wizard.maximumSize());
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), "İleri >");
    EXPECT_EQ(wizard.buttonText(QWizard::BackButton), "< Geri");
    EXPECT_EQ(wizard.buttonText(QWizard::FinishButton), "Tamamla");
    EXPECT_EQ(wizard.buttonText(QWizard::CancelButton), "İptal");
    EXPECT_TRUE(wizard.page(0)->subTitle().startsWith("VARNOLEK"));
}

TEST(SetupWizardTest, NextNeedsTheMandatoryFieldsAndABlankNameCountsAsFilled) {
    ui::SetupWizard wizard;
    // QWizard enters its first page when it is shown; until then currentId() is -1 and there is no
    // page for Next to leave.
    wizard.show();
    testing::click(next_button(wizard));
    ASSERT_EQ(wizard.currentId(), 1);
    EXPECT_FALSE(next_button(wizard)->isEnabled());
    // Blanks are enough because a mandatory QWizard field counts as filled once its value differs
    // from the initial one, here the empty text.
    testing::type_text(input(&wizard, "_org_name_input"), QStringLiteral("   "));
    EXPECT_TRUE(next_button(wizard)->isEnabled());
    testing::click(next_button(wizard));
    ASSERT_EQ(wizard.currentId(), 2);

    // Full name, user name and password are mandatory; the confirmation is not a field.
    EXPECT_FALSE(next_button(wizard)->isEnabled());
    testing::type_text(input(&wizard, "_fullname_input"), QStringLiteral("Ali"));
    testing::type_text(input(&wizard, "_username_input"), QStringLiteral("ab"));
    // Two of the three mandatory fields are filled; the password is still missing.
    EXPECT_FALSE(next_button(wizard)->isEnabled());
    testing::type_text(input(&wizard, "_password_input"), QStringLiteral("x"));
    // "ab" and "x" both break the account rules, yet Next is enabled: the button follows filled
    // fields, and the rules are applied when it is pressed.
    EXPECT_TRUE(next_button(wizard)->isEnabled());
}

TEST(SetupWizardTest, AFailedCheckShowsTheRedMessageOnThePageAndACorrectedOneMovesOn) {
    // Stands in for message boxes, so an unexpected one is recorded and fails the test instead of
    // blocking it.
    testing::PromptAnswers prompts;
    ui::SetupWizard wizard;
    wizard.show();
    testing::click(next_button(wizard));
    testing::type_text(input(&wizard, "_org_name_input"), QStringLiteral("Tugay"));
    testing::click(next_button(wizard));
    testing::type_text(input(&wizard, "_fullname_input"), QStringLiteral("Ali"));
    testing::type_text(input(&wizard, "_username_input"), QStringLiteral("admin"));
    testing::type_text(input(&wizard, "_password_input"), QStringLiteral("Gizli123"));
    // Differs from the password in its last character alone, so every earlier rule passes and the
    // confirmation rule is the one that speaks.
    testing::type_text(input(&wizard, "_password_confirm_input"), QStringLiteral("Gizli124"));
    testing::click(next_button(wizard));

    auto* error = testing::find_member<QLabel>(&wizard, "_error_label");
    EXPECT_EQ(wizard.currentId(), 2);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Şifreler eşleşmiyor.");
    EXPECT_TRUE(prompts.asked().empty());  // no box: the message stands on the page

    testing::type_text(input(&wizard, "_password_confirm_input"), QStringLiteral("Gizli123"));
    testing::click(next_button(wizard));
    // The corrected confirmation is enough: the other entries were kept on the page after the
    // refusal.
    EXPECT_EQ(wizard.currentId(), 3);
    EXPECT_FALSE(error->isVisible());
}

TEST(SetupWizardTest, FinishingHandsOverTheEntriesAsTypedBeforeClosing) {
    ui::SetupWizard wizard;
    // Starts false, so that the check after the run also fails if the signal was not emitted at
    // all.
    bool open_while_receiving = false;
    QVariantMap received;
    QObject::connect(&wizard, &ui::SetupWizard::setup_completed, [&](const QVariantMap& data) {
        open_while_receiving = wizard.isVisible();
        received = data;
    });
    wizard.show();
    // The blanks around both names are deliberate: the map must hold them untrimmed. The empty
    // unit must still arrive as an entry of its own.
    walk_to_completion(wizard, QStringLiteral(" 1. Tugay "), QString(), QStringLiteral(" Ali Şahin "));
    testing::click(wizard.button(QWizard::FinishButton));

    EXPECT_TRUE(open_while_receiving);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(received, (QVariantMap{{"org_name", " 1. Tugay "},
                                     {"org_unit", ""},
                                     {"admin_username", "admin"},
                                     {"admin_password", "Gizli123"},
                                     {"admin_fullname", " Ali Şahin "}}));
}

TEST(SetupWizardTest, AReportedFailureKeepsTheWizardOpenWithTheBoxAndTamamlaTriesAgain) {
    testing::PromptAnswers prompts;
    ui::SetupWizard wizard;
    int emissions = 0;
    QObject::connect(&wizard, &ui::SetupWizard::setup_completed, [&](const QVariantMap&) {
        // Called from inside the emission, before the wizard has decided whether to close. The
        // first emission alone reports a failure, so the second press of the button can succeed.
        if (++emissions == 1) wizard.fail_setup(QStringLiteral("UNIQUE constraint failed: users.username"));
    });
    wizard.show();
    walk_to_completion(wizard, QStringLiteral("Tugay"), QStringLiteral("Depo"), QStringLiteral("Ali"));
    testing::click(wizard.button(QWizard::FinishButton));

    EXPECT_TRUE(wizard.isVisible());
    // Still the completion page: the user can press the button again without passing through the
    // earlier pages.
    EXPECT_EQ(wizard.currentId(), 3);
    EXPECT_EQ(prompts.boxes(),
              std::vector<QString>{"Hata|Kurulum başarısız:\nUNIQUE constraint failed: users.username"});
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);

    testing::click(wizard.button(QWizard::FinishButton));
    // Each press emits the signal anew, so a receiver must be able to run its set-up a second
    // time.
    EXPECT_EQ(emissions, 2);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(SetupWizardTest, CancelEmitsNothingAndRejects) {
    ui::SetupWizard wizard;
    QSignalSpy spy(&wizard, &ui::SetupWizard::setup_completed);
    wizard.show();
    // Every page is filled in first, to show that complete entries alone hand nothing over without
    // Finish.
    walk_to_completion(wizard, QStringLiteral("Tugay"), QString(), QStringLiteral("Ali"));
    testing::click(wizard.button(QWizard::CancelButton));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace varnolek
