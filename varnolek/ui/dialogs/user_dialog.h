// The modal form in which an administrator enters a new account or changes an existing one.
#pragma once

#include "varnolek/db/models/user.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace varnolek::ui::dialogs {

// What the form holds once saved: the names trimmed, the role's stored value, and the password as
// typed, present only when one was typed. The confirmation is never part of it.
struct UserData {
    QString username;
    QString full_name;
    QString role;
    bool is_active = true;
    std::optional<QString> password;
};

// Reads the records it is given only while it is built, and neither reads nor writes the
// database nor hashes anything: the caller acts on get_data() after exec() returned Accepted.
// Editing the signed-in account locks its role and active flag.
class UserDialog : public QDialog {
    Q_OBJECT

public:
    explicit UserDialog(QWidget* parent = nullptr, const db::models::User* user = nullptr,
                        const db::models::User* current_user = nullptr);

    UserData get_data() const;

Q_SIGNALS:
    // Declared for callers that want it; the dialog itself never emits it.
    void user_saved(const QVariant& user);

private:
    void _setup_ui(const db::models::User* user, const db::models::User* current_user);
    void _connect_signals();
    void _populate_data(const db::models::User& user, const db::models::User* current_user);
    bool _validate();
    void _on_save();

    bool _is_edit_mode;
    QLineEdit* _username_input = nullptr;
    QLineEdit* _fullname_input = nullptr;
    QComboBox* _role_combo = nullptr;
    QCheckBox* _active_checkbox = nullptr;
    QLineEdit* _password_input = nullptr;
    QLineEdit* _confirm_input = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QPushButton* _save_btn = nullptr;
};

}  // namespace varnolek::ui::dialogs
