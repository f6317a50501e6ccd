// The sign-in dialog with its painted header, remembered user and five-second automatic sign-in.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

class QKeyEvent;
class QPaintEvent;

namespace varnolek::ui {

// The optional logo of the header: "logo.png" in the icons folder, probed at every paint.
const QString& LOGO_PATH();

// The coloured band at the top of the sign-in dialog; everything in it is painted.
class HeaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit HeaderWidget(QWidget* parent = nullptr);
    // "Morvantis Yazılım  |  " + the maker's web address.
    static QString credit_text();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Collects a user name and a password; authenticates nobody (the sign-in loop does).
//
// The remembered user lives in "remember_me.json" in the data folder: the user name in clear and
// the password protected for the current OS user (Base64 of the protected bytes). The sign-in
// loop writes it only after a successful sign-in with "Beni hatırla" ticked and removes it after
// every refusal; when nothing can be protected, nothing is remembered. A change of one's own
// password renews it.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* _REMEMBER_FILE = "remember_me.json";
    static constexpr int _AUTO_LOGIN_SECONDS = 5;

    explicit LoginDialog(QWidget* parent = nullptr);

    void show_error(const QString& message);
    void clear_error();
    // The user name without surrounding white space; the password exactly as typed.
    QString get_username() const;
    QString get_password() const;
    void clear_password();

    // True while "Beni hatırla" is ticked.
    bool remember_requested() const;
    // The remembered-user file of the data folder that the environment names now.
    static QString _get_remember_file();
    // Write or delete the remembered user; the sign-in goes on whatever fails, and a failure to
    // remember is logged. A password that cannot be sealed is never stored (no plain-text
    // fallback) and what was remembered before is forgotten; a file that cannot be written whole
    // leaves the one before as it was.
    static void _save_remembered_user(const QString& username, const QString& password);
    // After `username` changed their own password: a remembered sign-in of that user that this OS
    // user can open is written again, sealed the same way, with the new password, so that the next
    // start signs in with it. Any other remembered sign-in stays as it is.
    static void _renew_remembered_user(const QString& username, const QString& new_password);
    static void _clear_remembered_user();

    int countdown_remaining() const { return _countdown_remaining; }
    bool countdown_running() const { return _countdown_timer->isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();
    void _handle_login();
    void _load_remembered_user();
    void _start_countdown(const QString& username);
    void _on_countdown_tick();
    void _update_countdown_text();
    void _cancel_auto_login();
    void _stop_countdown();

    HeaderWidget* _header = nullptr;
    QWidget* _form_container = nullptr;
    QLabel* _username_label = nullptr;
    QLineEdit* _username_input = nullptr;
    QLabel* _password_label = nullptr;
    QLineEdit* _password_input = nullptr;
    QCheckBox* _remember_checkbox = nullptr;
    QLabel* _error_label = nullptr;
    QPushButton* _login_button = nullptr;
    QWidget* _countdown_widget = nullptr;
    QLabel* _countdown_label = nullptr;
    QPushButton* _cancel_auto_btn = nullptr;
    QTimer* _countdown_timer = nullptr;
    int _countdown_remaining = 0;
    QString _countdown_username;
    QLabel* _version_label = nullptr;
    // Set when a field's returnPressed has handled Enter, so that the dialog's own handling of the
    // same key does not also press a default button (a second, unwanted sign-in attempt).
    bool _return_handled = false;
};

}  // namespace varnolek::ui
