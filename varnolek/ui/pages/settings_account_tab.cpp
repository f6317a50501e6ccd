// The settings page's own account tab: who is signed in, and changing one's own password.
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/core/auth.h"
#include "varnolek/db/session.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/settings_parts.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/validators.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

namespace {

using settings_parts::bold;

// The group is filled once, from the user passed in, and keeps no pointer to its labels, so later
// changes to that user do not show in it. It is returned without a parent; the layout it is added
// to gives it one.
QGroupBox* session_group(const db::models::User& user) {
    auto* group = new QGroupBox(QStringLiteral("Oturum Bilgisi"));
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Kullanıcı Adı:"), new QLabel(bold(user.username)));
    form->addRow(QStringLiteral("Ad Soyad:"), new QLabel(bold(user.full_name)));
    form->addRow(QStringLiteral("Rol:"), new QLabel(bold(user.role)));
    // The last sign-in is optional: without one the row shows "-" instead of a time.
    form->addRow(QStringLiteral("Son Giriş:"),
                 settings_parts::plain_label(user.last_login ? user.last_login->strftime(QStringLiteral("%d.%m.%Y %H:%M"))
                                                             : QStringLiteral("-")));
    return group;
}

// The three password fields are built here so that all hide what is typed. The field has no parent
// until the form's addRow takes it in.
QLineEdit* password_field(const char* member, const QString& placeholder) {
    auto* edit = tag_member(new QLineEdit(), member);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(placeholder);
    return edit;
}

}  // namespace

QWidget* SettingsPage::_create_user_settings_tab() {
    QVBoxLayout* layout = nullptr;
    // The frame sets the layout pointer along with returning the tab, so nothing can be added to
    // the layout before this call.
    QWidget* tab = settings_parts::tab_frame(layout);
    layout->addWidget(session_group(_current_user));

    auto* password_group = new QGroupBox(QStringLiteral("Şifre Değiştir"));
    auto* password_form = new QFormLayout(password_group);
    _current_password = password_field("_current_password", QStringLiteral("Mevcut şifrenizi girin"));
    _new_password = password_field("_new_password", QStringLiteral("Yeni şifrenizi girin"));
    _confirm_password = password_field("_confirm_password", QStringLiteral("Yeni şifreyi tekrar girin"));
    _change_password_btn = tag_member(new QPushButton(QStringLiteral("Şifreyi Değiştir")), "_change_password_btn");
    _change_password_btn->setMaximumWidth(200);
    password_form->addRow(QStringLiteral("Mevcut Şifre:"), _current_password);
    password_form->addRow(QStringLiteral("Yeni Şifre:"), _new_password);
    password_form->addRow(QStringLiteral("Şifre Tekrar:"), _confirm_password);
    password_form->addRow(QString(), _change_password_btn);
    layout->addWidget(password_group);

    // The stretch takes up the spare height, which keeps both groups at the top of the tab.
    layout->addStretch();
    return tab;
}

// The checks that need no database come first, and each one that fails returns with the fields
// untouched, so the user can correct the entry. Only a completed change reaches the end, where the
// fields are emptied.
void SettingsPage::_on_change_password() {
    // The texts are taken as typed, without trimming, so a space at either end is part of the
    // password.
    const QString current = _current_password->text();
    const QString new_password = _new_password->text();
    const QString confirm = _confirm_password->text();
    if (current.isEmpty() || new_password.isEmpty() || confirm.isEmpty()) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Tüm alanları doldurun."));
        return;
    }
    if (new_password != confirm) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Yeni şifreler eşleşmiyor."));
        return;
    }
    // The validator returns the reason for a refusal, or no value when the password is accepted;
    // the reason is shown as it is.
    if (const auto weak = utils::validate_new_password(new_password)) {
        prompts::warning(this, QStringLiteral("Uyarı"), *weak);
        return;
    }
    // The flag is declared outside the lambda because a return in there ends only the session's
    // work, not this method. It carries the result out to the check after the try block.
    bool wrong_password = false;
    try {
        _db_session->get_session([&](db::Session& s) {
            core::AuthService auth(s);
            db::models::User user;
            try {
                // The current password is proved by a full sign-in, and the user it returns, not
                // the copy held by the page, is the one handed to change_password.
                user = auth.authenticate(_current_user.username, current);
            } catch (const core::InvalidCredentialsError&) {
                // The service has committed the failed attempt already.
                wrong_password = true;
                // Returning normally skips the change without raising an error, so a mistyped
                // password gets its own warning. Other exceptions pass this inner catch and end in
                // the critical message below.
                return;
            }
            auth.change_password(user, current, new_password);
        });
    } catch (...) {
        prompts::critical(this, QStringLiteral("Hata"),
                          QStringLiteral("Şifre değiştirilemedi:\n") + error_text(std::current_exception()));
        return;
    }
    // This must stand before the renewal and the success message: after a wrong password the
    // session call has ended without an exception, and nothing was changed.
    if (wrong_password) {
        prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Mevcut şifre yanlış."));
        return;
    }
    // A remembered sign-in would try the old password at the next start, fail by itself and count
    // that against the account: it is written again with the new one.
    LoginDialog::_renew_remembered_user(_current_user.username, new_password);
    // The old and new passwords are removed from the form before the message opens, so they do not
    // stay in the fields while it waits.
    _current_password->clear();
    _new_password->clear();
    _confirm_password->clear();
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Şifreniz değiştirildi."));
}

}  // namespace varnolek::ui::pages
