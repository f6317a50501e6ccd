/*
 * Guides the first run through four pages: welcome, organisation, administrator account and
 * completion. The input pages register their edits as wizard fields, and setup_data() later
 * gathers them by the same names. The account page holds the user back until check_admin_account()
 * finds nothing to object to. Finishing calls accept(), which emits setup_completed with the data;
 * a receiver that cannot do the work calls fail_setup() during that signal, and the wizard then
 * shows the error and stays open.
 */
#include "varnolek/ui/setup_wizard.h"

#include "varnolek/constants.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/utils/logger.h"
#include "varnolek/utils/validators.h"
#include "varnolek/version.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace varnolek::ui {

namespace {

QString display_name() { return QString::fromUtf8(app_name); }

// A letter (L*) or a numeric character (N*, which covers Numeric_Type Decimal, Digit and Numeric
// outside the letters).
bool is_alnum(char32_t c) { return QChar::isLetter(c) || QChar::isNumber(c); }

// An empty list gives false, so callers that need at least one character have to check the length
// themselves.
template <class Pred>
bool any_of(const QList<uint>& code_points, Pred pred) {
    for (const uint c : code_points)
        if (pred(static_cast<char32_t>(c))) return true;
    return false;
}

// Returned without a parent; adding it to a page's layout gives it one. The text format stays
// automatic, which is how the <i> tags passed in are shown as italics.
QLabel* note_label(const QString& text, bool word_wrap) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    label->setWordWrap(word_wrap);
    return label;
}

}  // namespace

// Returns the sentence for the first rule broken, or no value when the account is acceptable. The
// order decides what the user reads: "a-" breaks both name rules but is reported as too short.
std::optional<QString> check_admin_account(const QString& username, const QString& password,
                                           const QString& password_confirm) {
    // Counts code points, not UTF-16 units: a letter outside the basic plane is one character
    // here, where QString would see two surrogates, neither of them a letter.
    const QList<uint> name = username.toUcs4();
    if (name.size() < 3) return QStringLiteral("Kullanıcı adı en az 3 karakter olmalıdır.");
    // Letters of any script pass, so "ş" is fine, while spaces, hyphens and underscores are
    // refused. So is a combining mark, which means an "ş" typed as "s" plus a separate cedilla
    // fails.
    if (any_of(name, [](char32_t c) { return !is_alnum(c); }))
        return QStringLiteral("Kullanıcı adı sadece harf ve rakam içermelidir.");
    // The password rules live in the validator; its message is passed on as it is.
    if (auto weak = utils::validate_new_password(password)) return weak;
    if (password != password_confirm) return QStringLiteral("Şifreler eşleşmiyor.");
    return std::nullopt;
}

// Registers no fields, so nothing on this page holds back the Next button.
WelcomePage::WelcomePage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Hoş Geldiniz"));
    setSubTitle(display_name() + QStringLiteral(" kurulum sihirbazına hoş geldiniz."));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    auto* welcome_text = tag_member(new QLabel(), "welcome_text");
    welcome_text->setTextFormat(Qt::RichText);
    welcome_text->setWordWrap(true);
    // The name is escaped because this label is rich text: a "<" or "&" in it would otherwise be
    // read as markup.
    welcome_text->setText(
        QStringLiteral("<p><b>") + display_name().toHtmlEscaped() +
        QStringLiteral("</b>, birliğinizin silah ve teçhizat envanterini, personele zimmet ve iadeleri "
                       "barkodla takip eden bir yönetim sistemidir.</p>"
                       "<p>Bu sihirbaz, uygulamayı ilk kez kullanmak için gerekli ayarları yapmanıza yardımcı "
                       "olacaktır.</p><p><b>Kurulum adımları:</b></p><ol><li>Kurum bilgilerinin girilmesi</li>"
                       "<li>Yönetici hesabının oluşturulması</li></ol><p>Devam etmek için <b>İleri</b> "
                       "butonuna tıklayın.</p>"));
    layout->addWidget(welcome_text);
    layout->addStretch();
    layout->addWidget(tag_member(
        note_label(QStringLiteral("<i>Not: Bu ayarlar daha sonra değiştirilebilir.</i>"), false), "note_label"));
}

OrganizationPage::OrganizationPage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Kurum Bilgileri"));
    setSubTitle(QStringLiteral("Kurumunuz hakkında bilgi girin."));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    layout->addWidget(tag_member(new QLabel(QStringLiteral("Kurum Adı *")), "org_name_label"));
    _org_name_input = tag_member(new QLineEdit(), "_org_name_input");
    _org_name_input->setPlaceholderText(QStringLiteral("Örn: 1. Komando Tugayı"));
    _org_name_input->setMinimumHeight(40);
    layout->addWidget(_org_name_input);
    layout->addSpacing(10);
    layout->addWidget(tag_member(new QLabel(QStringLiteral("Birim / Bölüm")), "org_unit_label"));
    _org_unit_input = tag_member(new QLineEdit(), "_org_unit_input");
    _org_unit_input->setPlaceholderText(QStringLiteral("Örn: Silah Deposu"));
    _org_unit_input->setMinimumHeight(40);
    layout->addWidget(_org_unit_input);
    layout->addStretch();

    // The star is not part of the name: it makes the field mandatory, so Next stays disabled until
    // the text differs from its initial empty value. setup_data() reads it as "org_name", and a
    // renamed field has to be renamed there too.
    registerField(QStringLiteral("org_name*"), _org_name_input);
    // Optional, so it reaches setup_data() as an empty string when left blank.
    registerField(QStringLiteral("org_unit"), _org_unit_input);
}

AdminAccountPage::AdminAccountPage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Yönetici Hesabı"));
    setSubTitle(QStringLiteral("Sistem yöneticisi hesabını oluşturun."));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    // Adds a caption and its edit below whatever the layout already holds, so the order of the
    // calls is the order on the page. The page owns both through the layout, and the returned
    // pointer is only for access.
    auto add_input = [layout](const char* label_member, const QString& label, const char* member,
                              const QString& placeholder, bool password) {
        layout->addWidget(tag_member(new QLabel(label), label_member));
        auto* input = tag_member(new QLineEdit(), member);
        input->setPlaceholderText(placeholder);
        if (password) input->setEchoMode(QLineEdit::Password);
        input->setMinimumHeight(40);
        layout->addWidget(input);
        return input;
    };
    _fullname_input = add_input("fullname_label", QStringLiteral("Ad Soyad *"), "_fullname_input",
                                QStringLiteral("Yönetici adı soyadı"), false);
    _username_input = add_input("username_label", QStringLiteral("Kullanıcı Adı *"), "_username_input",
                                QStringLiteral("Giriş için kullanılacak"), false);
    _password_input = add_input("password_label", QStringLiteral("Şifre *"), "_password_input",
                                QStringLiteral("En az %1 karakter").arg(constants::PASSWORD_MIN_LENGTH), true);
    _password_confirm_input = add_input("password_confirm_label", QStringLiteral("Şifre Tekrar *"),
                                        "_password_confirm_input", QStringLiteral("Şifreyi tekrar girin"), true);

    _error_label = tag_member(new QLabel(), "_error_label");
    _error_label->setStyleSheet(QStringLiteral("color: #e74c3c;"));
    // A hidden label takes no room in the layout; the space is claimed when _show_error() makes it
    // visible.
    _error_label->setVisible(false);
    layout->addWidget(_error_label);
    layout->addStretch();

    auto* req_label = tag_member(
        new QLabel(QStringLiteral("<small>Şifre en az %1 karakter olmalı, büyük harf, küçük harf ve rakam "
                                  "içermelidir.</small>")
                       .arg(constants::PASSWORD_MIN_LENGTH)),
        "req_label");
    req_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    req_label->setWordWrap(true);
    layout->addWidget(req_label);

    // The password confirmation is left unregistered: it neither holds back Next nor appears in
    // setup_data(). Left empty, it is caught by validatePage(), since it differs from the password
    // that must be filled in.
    registerField(QStringLiteral("admin_fullname*"), _fullname_input);
    registerField(QStringLiteral("admin_username*"), _username_input);
    registerField(QStringLiteral("admin_password*"), _password_input);
}

// QWizard calls this when the user presses Next; false keeps the page open. The full name is not
// checked here, so its only condition is the mandatory field.
bool AdminAccountPage::validatePage() {
    if (const auto message =
            check_admin_account(_username_input->text(), _password_input->text(), _password_confirm_input->text())) {
        _show_error(*message);
        return false;
    }
    // Clears the message of an earlier failed attempt, which would otherwise still be there when
    // the user comes back to this page.
    _error_label->setVisible(false);
    return true;
}

void AdminAccountPage::_show_error(const QString& message) {
    // The message is one of our own sentences; plain text all the same.
    _error_label->setTextFormat(Qt::PlainText);
    _error_label->setText(message);
    _error_label->setVisible(true);
}

CompletionPage::CompletionPage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Kurulum Tamamlandı"));
    setSubTitle(QStringLiteral("Sistem kullanıma hazır."));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    auto* completion_text = tag_member(new QLabel(), "completion_text");
    completion_text->setTextFormat(Qt::RichText);
    completion_text->setWordWrap(true);
    completion_text->setText(QStringLiteral(
        "<p>Tebrikler! Kurulum başarıyla tamamlandı.</p><p><b>Yapılandırılan ayarlar:</b></p><ul>"
        "<li>Veritabanı oluşturuldu</li><li>Yönetici hesabı oluşturuldu</li><li>Varsayılan kategoriler "
        "eklendi</li></ul><p><b>Tamamla</b> butonuna tıklayarak sisteme giriş yapabilirsiniz.</p>"));
    layout->addWidget(completion_text);
    layout->addStretch();
    layout->addWidget(tag_member(
        note_label(QStringLiteral("<i>Güvenlik notu: Yönetici şifrenizi güvenli bir yerde saklayın.</i>"), true),
        "note_label"));
}

SetupWizard::SetupWizard(QWidget* parent) : QWizard(parent) {
    _setup_wizard();
    _add_pages();
}

void SetupWizard::_setup_wizard() {
    setWindowTitle(display_name() + QStringLiteral(" - İlk Kurulum"));
    // The size is an upper limit. A 1093 × 614 screen with a typical frame has room for 1077 ×
    // 535, so the full size fits there; a lower screen gets less height.
    fit_fixed_size(this, QSize(600, 500));
    setWizardStyle(QWizard::ModernStyle);
    // The welcome and completion pages name the İleri and Tamamla buttons in their text, so a
    // label changed here has to be changed there as well.
    setButtonText(QWizard::NextButton, QStringLiteral("İleri >"));
    setButtonText(QWizard::BackButton, QStringLiteral("< Geri"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Tamamla"));
    setButtonText(QWizard::CancelButton, QStringLiteral("İptal"));
}

// The order added is the order shown, as no page overrides the sequence. The account page has to
// come before the completion page, whose Finish button leads to accept(). The wizard takes
// ownership of the pages.
void SetupWizard::_add_pages() {
    addPage(new WelcomePage());
    addPage(new OrganizationPage());
    addPage(new AdminAccountPage());
    addPage(new CompletionPage());
}

// Each key has to match a registered field name without its star; an unknown one would come out as
// an empty string. The map carries the administrator password as typed, so it should not be logged
// or kept longer than needed.
QVariantMap SetupWizard::setup_data() const {
    QVariantMap data;
    for (const char* key : {"org_name", "org_unit", "admin_username", "admin_password", "admin_fullname"})
        data.insert(QString::fromLatin1(key), field(QString::fromLatin1(key)).toString());
    return data;
}

// Only records the text. It counts when called while setup_completed is being emitted, because
// accept() clears it before the signal and reads it right after.
void SetupWizard::fail_setup(const QString& error_text) { _failure = error_text; }

void SetupWizard::accept() {
    // Forgets the failure of an earlier attempt, without which a successful retry would still be
    // treated as failed.
    _failure.reset();
    // Directly connected slots run before this line returns, so the outcome is known at the test
    // below. A queued slot would report too late, after the wizard had already closed.
    Q_EMIT setup_completed(setup_data());
    if (_failure) {
        LOG_ERROR(QStringLiteral("Setup failed: ") + *_failure);
        prompts::critical(this, QStringLiteral("Hata"), QStringLiteral("Kurulum başarısız:\n") + *_failure);
        // Leaving out the base call keeps the wizard open with its entries, so the user can go
        // back, correct them and finish again. Each attempt emits the signal anew, and receivers
        // have to cope with that.
        return;
    }
    // Reached only when no failure was reported; closes the wizard with the Accepted result.
    QWizard::accept();
}

}  // namespace varnolek::ui
