/*
 * Collects the data of a new or existing user account in a modal form and checks it, without
 * storing anything itself. The constructor builds the widgets, connects the buttons, fills in an
 * existing user and then places the cursor. Save closes the dialog as accepted only when the
 * checks pass; the caller then reads the result through get_data(). Whether a user was passed in
 * decides the mode, which changes the title, the user name lock and the meaning of an empty
 * password.
 */
#include "varnolek/ui/dialogs/user_dialog.h"

#include "varnolek/ui/dialogs/record_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/utils/identifiers.h"
#include "varnolek/utils/validators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolek::ui::dialogs {

namespace {

using db::models::User;
using db::models::UserRole;

// Compares ids, not addresses, so two copies of the same account match. A null on either side
// gives false.
bool is_self(const User* user, const User* current_user) {
    return user && current_user && user->id == current_user->id;
}

}  // namespace

// A null `user` means a new account. Both pointers are read only during construction. The widgets
// must exist before the signals are connected and the data filled in, and the focus comes last
// because it depends on which fields are locked by then.
UserDialog::UserDialog(QWidget* parent, const User* user, const User* current_user)
    : QDialog(parent), _is_edit_mode(user != nullptr) {
    setWindowTitle(_is_edit_mode ? QStringLiteral("Kullanıcı Düzenle") : QStringLiteral("Yeni Kullanıcı"));
    fit_dialog(this, QSize(400, 0));
    setModal(true);
    _setup_ui(user, current_user);
    _connect_signals();
    if (user) _populate_data(*user, current_user);
    // For an existing account the user name is locked, so the cursor goes to the full name.
    focus_first_field({_username_input, _fullname_input}, _cancel_btn);
}

void UserDialog::_setup_ui(const User* user, const User* current_user) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto* form = new QFormLayout();
    form->setSpacing(12);

    _username_input = tag_member(new QLineEdit(), "_username_input");
    _username_input->setPlaceholderText(QStringLiteral("Kullanıcı adı"));
    _username_input->setMaxLength(50);
    if (_is_edit_mode) enable_with_reason(_username_input, false, QStringLiteral("Kullanıcı adı sonradan değiştirilemez."));
    form->addRow(QStringLiteral("Kullanıcı Adı:"), _username_input);

    _fullname_input = tag_member(new QLineEdit(), "_fullname_input");
    _fullname_input->setPlaceholderText(QStringLiteral("Ad Soyad"));
    _fullname_input->setMaxLength(100);
    form->addRow(QStringLiteral("Ad Soyad:"), _fullname_input);

    _role_combo = tag_member(new QComboBox(), "_role_combo");
    // Each entry pairs a Turkish label with the stored role value as item data. Loading and
    // reading back both go through that data, so a label can change without touching stored
    // accounts.
    _role_combo->addItem(QStringLiteral("Yönetici"), QString::fromLatin1(UserRole::ADMIN));
    _role_combo->addItem(QStringLiteral("Operatör"), QString::fromLatin1(UserRole::OPERATOR));
    _role_combo->addItem(QStringLiteral("Okuyucu"), QString::fromLatin1(UserRole::READER));
    _role_combo->setPlaceholderText(QStringLiteral("Rol seçin"));  // shown only while none is selected
    form->addRow(QStringLiteral("Rol:"), _role_combo);

    auto* role_description = new QLabel(QStringLiteral("• Yönetici: Tüm yetkiler\n"
                                                       "• Operatör: Giriş/çıkış, personel ve envanter yönetimi\n"
                                                       "• Okuyucu: Sadece görüntüleme ve raporlar"));
    role_description->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 11px;"));
    form->addRow(QString(), role_description);

    _active_checkbox = tag_member(new QCheckBox(QStringLiteral("Aktif")), "_active_checkbox");
    // The starting state of a new account; for an existing one _populate_data() overwrites it.
    _active_checkbox->setChecked(true);
    form->addRow(QStringLiteral("Durum:"), _active_checkbox);

    auto* password_section = new QLabel(QStringLiteral("Şifre"));
    password_section->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    form->addRow(password_section);

    _password_input = tag_member(new QLineEdit(), "_password_input");
    // An existing password is never filled in, so the placeholder explains that an empty field
    // keeps it.
    _password_input->setPlaceholderText(_is_edit_mode ? QStringLiteral("Yeni şifre (boş bırakılırsa değişmez)")
                                                      : QStringLiteral("Şifre"));
    _password_input->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Şifre:"), _password_input);

    _confirm_input = tag_member(new QLineEdit(), "_confirm_input");
    _confirm_input->setPlaceholderText(QStringLiteral("Şifre tekrar"));
    _confirm_input->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Şifre Tekrar:"), _confirm_input);

    layout->addLayout(form);

    if (_is_edit_mode && is_self(user, current_user)) {
        auto* warning = tag_member(new QLabel(QStringLiteral("⚠️ Kendi hesabınızı düzenliyorsunuz")), "self_warning");
        warning->setStyleSheet(
            QStringLiteral("color: #856404; background-color: #fff3cd; padding: 8px; border-radius: 4px;"));
        layout->addWidget(warning);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    _cancel_btn = tag_member(new QPushButton(QStringLiteral("İptal")), "_cancel_btn");
    _cancel_btn->setFixedWidth(100);
    buttons->addWidget(_cancel_btn);
    _save_btn = tag_member(new QPushButton(QStringLiteral("Kaydet")), "_save_btn");
    _save_btn->setFixedWidth(100);
    _save_btn->setObjectName(QStringLiteral("primaryButton"));
    // Enter in a field saves (the form's checks first): the typed account is never thrown away.
    _save_btn->setDefault(true);
    buttons->addWidget(_save_btn);
    layout->addLayout(buttons);
}

void UserDialog::_connect_signals() {
    connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    // Save goes to _on_save() and not straight to accept(), otherwise the dialog would close
    // without any check.
    connect(_save_btn, &QPushButton::clicked, this, &UserDialog::_on_save);
}

// The password fields stay empty, which in edit mode stands for no change.
void UserDialog::_populate_data(const User& user, const User* current_user) {
    _username_input->setText(user.username);
    _fullname_input->setText(user.full_name);
    _active_checkbox->setChecked(user.is_active);
    // A stored role the program does not know selects none: saving then asks for one, and the
    // account never falls to the first entry, the highest right.
    _role_combo->setCurrentIndex(_role_combo->findData(user.role));
    // Role and state are locked on the user's own account, but their loaded values stay in the
    // widgets and get_data() still returns them.
    if (is_self(&user, current_user)) {
        const QString own = QStringLiteral("Kendi rolünüzü ve durumunuzu değiştiremezsiniz.");
        enable_with_reason(_role_combo, false, own);
        enable_with_reason(_active_checkbox, false, own);
    }
}

// Checks run from the top of the form down and stop at the first failure, so the user sees one
// message at a time with the cursor in the field concerned.
bool UserDialog::_validate() {
    // The user name is judged as it will be stored, without invisible characters.
    const QString username = utils::identifier(_username_input->text()).trimmed();
    const QString full_name = _fullname_input->text();
    const QString password = _password_input->text();
    const QString confirm = _confirm_input->text();
    // Returns false so that each check can warn, move the focus and leave in a single statement.
    const auto refuse = [this](const QString& message, QWidget* field) {
        prompts::warning(this, QStringLiteral("Hata"), message);
        field->setFocus();
        return false;
    };
    if (username.isEmpty()) return refuse(QStringLiteral("Kullanıcı adı gereklidir."), _username_input);
    // Counts code points, not UTF-16 units: a letter followed by an emoji has a size() of 3 but
    // only 2 code points, and is refused.
    if (username.toUcs4().size() < 3) return refuse(QStringLiteral("Kullanıcı adı en az 3 karakter olmalıdır."), _username_input);
    if (utils::is_blank(full_name)) return refuse(QStringLiteral("Ad soyad gereklidir."), _fullname_input);
    // A disabled list is exempt: the user could not choose a role there, so the demand could never
    // be met.
    if (_role_combo->isEnabled() && _role_combo->currentIndex() < 0)
        return refuse(QStringLiteral("Rol seçilmelidir."), _role_combo);
    if (!_is_edit_mode && password.isEmpty()) return refuse(QStringLiteral("Şifre gereklidir."), _password_input);
    // An empty password gets this far only in edit mode. A typed one must meet the same rules in
    // both modes, and its strength is judged before the repetition is compared.
    if (!password.isEmpty())
        if (const auto weak = utils::validate_new_password(password)) return refuse(*weak, _password_input);
    if (!password.isEmpty() && password != confirm) return refuse(QStringLiteral("Şifreler eşleşmiyor."), _confirm_input);
    return true;
}

// On a failed check the dialog stays open with everything typed still in place.
void UserDialog::_on_save() {
    if (_validate()) accept();
}

// Meant to be read after the dialog was accepted, since it repeats none of the checks. Names are
// trimmed, but the password is taken exactly as typed, because spaces at its ends are part of it.
// With no role selected, `role` is an empty string.
UserData UserDialog::get_data() const {
    UserData data;
    data.username = _username_input->text().trimmed();
    data.full_name = _fullname_input->text().trimmed();
    data.role = _role_combo->currentData().toString();
    data.is_active = _active_checkbox->isChecked();
    // Left unassigned when nothing was typed, so the caller can tell an unchanged password from a
    // new one.
    if (!_password_input->text().isEmpty()) data.password = _password_input->text();
    return data;
}

}  // namespace varnolek::ui::dialogs
