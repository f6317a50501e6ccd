/*
 * Asks for a user name and password, and can submit a remembered sign-in by itself after a
 * countdown. Construction builds the widgets, lays them out, connects them and only then loads the
 * remember file, since loading starts the countdown. Button, Enter and countdown all end in
 * accept(), which says nothing about whether the password is right: the caller reads the fields
 * through the getters and decides. The password is written to the file only in sealed form, and a
 * file that cannot be used leaves the form empty instead of stopping the sign-in.
 */
#include "varnolek/ui/login_dialog.h"

#include "varnolek/config.h"
#include "varnolek/constants.h"
#include "varnolek/db/json_text.h"
#include "varnolek/platform/protected_storage.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/sharp_picture.h"
#include "varnolek/ui/splash.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <optional>

namespace varnolek::ui {

namespace {

QString icon_file(const char* name) { return QDir(constants::ICONS_DIR()).filePath(QString::fromLatin1(name)); }

// As returned by read_remembered(), both texts are non-empty and the password is already unsealed,
// in clear text.
struct RememberedSignIn {
    QString username;
    QString password;
};

// The sign-in remembered in `path` when it holds a usable one: a user name and a password that
// this OS user can open. Any fault of the file counts as none; the file is left as it is.
std::optional<RememberedSignIn> read_remembered(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray raw = file.readAll();
    // The decoder puts replacement characters where bytes are not valid UTF-8, which would yield a
    // name other than the stored one; hasError() turns that case into "none".
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(raw);
    if (decoder.hasError()) return std::nullopt;
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // A missing key passes this check as undefined, becomes an empty text and is refused at the
    // end. A value of another type, such as a number, refuses the file at once.
    const QJsonValue username_value = object.value(QStringLiteral("username"));
    const QJsonValue password_value = object.value(QStringLiteral("password"));
    if ((!username_value.isUndefined() && !username_value.isString()) ||
        (!password_value.isUndefined() && !password_value.isString()))
        return std::nullopt;
    const QString username = username_value.toString();
    // Strict decoding: a character outside the Base64 alphabet fails the whole text instead of
    // being skipped, so unprotect() is not handed a block with bytes missing.
    const auto decoded =
        QByteArray::fromBase64Encoding(password_value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QString password;
    // With no sealed bytes there is nothing to open; the password stays empty and the last check
    // refuses the entry.
    if (!decoded.decoded.isEmpty()) {
        QByteArray secret;
        try {
            secret = platform::unprotect(decoded.decoded);
        } catch (...) {
            return std::nullopt;  // sealed for another OS user, or damaged
        }
        auto secret_decoder = QStringDecoder(QStringDecoder::Utf8);
        password = secret_decoder(secret);
        if (secret_decoder.hasError()) return std::nullopt;
    }
    if (username.isEmpty() || password.isEmpty()) return std::nullopt;
    return RememberedSignIn{username, password};
}

}  // namespace

// Built at the first call and kept, since paintEvent() asks for it at every repaint.
const QString& LOGO_PATH() {
    static const QString path = icon_file("logo.png");
    return path;
}

// ---------------------------------------------------------------------------------------------
// HeaderWidget

HeaderWidget::HeaderWidget(QWidget* parent) : QWidget(parent) { setFixedHeight(160); }

QString HeaderWidget::credit_text() {
    return QStringLiteral("Morvantis Yazılım  |  ") + QString::fromLatin1(MAKER_WEB_ADDRESS);
}

// Paints from back to front: gradient, circles, logo, then the texts. The rows are laid out by
// hand for the height of 160 set in the constructor: logo from 8 to 78, name from 82 to 117,
// subtitle from 115 to 137, credit from 142 to 158. Another height would move the credit line and
// the lower circle but leave the other rows where they are.
void HeaderWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();

    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(QString::fromLatin1(constants::PRIMARY_DARK)));
    gradient.setColorAt(1, QColor(QString::fromLatin1(constants::PRIMARY_COLOR)));
    painter.fillRect(rect(), gradient);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 15));
    // Both circles reach past the widget and are cut off at its edges: this one has its centre at
    // (40, 40) and a radius of 90, the next its centre on the lower right corner and a radius of
    // 70.
    painter.drawEllipse(-50, -50, 180, 180);
    painter.drawEllipse(w - 70, h - 70, 140, 140);

    if (QFileInfo::exists(LOGO_PATH())) {
        const QImage logo(LOGO_PATH());
        // A file that exists but cannot be read as a picture gives a null image; the header is
        // then painted without a logo.
        if (!logo.isNull()) {
            constexpr int logo_size = 70;
            const QImage scaled = sharp_image(logo, QSize(logo_size, logo_size), devicePixelRatioF());
            // On a high-density screen the picture may hold more pixels than the width it covers,
            // so centring uses the device-independent width: 70 in a widget 400 wide starts at
            // 165.
            painter.drawImage(QPointF((w - scaled.deviceIndependentSize().width()) / 2, 8), scaled);
        }
    }

    painter.setPen(QColor(QString::fromLatin1(constants::SURFACE_COLOR)));
    painter.setFont(QFont(QStringLiteral("Segoe UI"), 20, QFont::Bold));
    painter.drawText(QRect(0, 82, w, 35), Qt::AlignCenter, QString::fromUtf8(app_name));

    painter.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    painter.setPen(QColor(255, 255, 255, 180));
    painter.drawText(QRect(0, 115, w, 22), Qt::AlignCenter, product_subtitle());

    painter.setFont(QFont(QStringLiteral("Segoe UI"), 7));
    painter.setPen(QColor(255, 255, 255, 100));
    painter.drawText(QRect(0, h - 18, w, 16), Qt::AlignCenter, credit_text());
}

// ---------------------------------------------------------------------------------------------
// LoginDialog

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
}

void LoginDialog::_setup_dialog() {
    setWindowTitle(QString::fromUtf8(app_name) + QStringLiteral(" - Giriş"));
    // 400 × 580, or less high on a laptop at 125 %: the form's free space below the button gives way.
    fit_fixed_size(this, QSize(400, 580));
    // This replaces the whole set of window flags: a close button is asked for, a minimise or
    // maximise button is not.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setModal(true);
    // The dialog prefers the PNG; the application icon prefers the ICO.
    for (const char* name : {"app_64.png", "app.ico"}) {
        const QString path = icon_file(name);
        if (QFileInfo::exists(path)) {
            setWindowIcon(QIcon(path));
            break;
        }
    }
}

// Most widgets are made without a parent. _create_layout() adds them to layouts, which hand them
// to the dialog or the form container as children, to be deleted with it; a new widget that is put
// in no layout would have no owner. The timer is never laid out and so gets the dialog as its
// parent here.
void LoginDialog::_create_widgets() {
    _header = new HeaderWidget();

    _form_container = tag_member(new QWidget(), "_form_container");
    _form_container->setObjectName(QStringLiteral("loginFormContainer"));

    _username_label = tag_member(new QLabel(QStringLiteral("Kullanıcı Adı")), "_username_label");
    _username_label->setObjectName(QStringLiteral("loginLabel"));

    _username_input = tag_member(new QLineEdit(), "_username_input");
    _username_input->setObjectName(QStringLiteral("loginInput"));
    _username_input->setPlaceholderText(QStringLiteral("Kullanıcı adınızı girin"));
    _username_input->setMinimumHeight(42);

    _password_label = tag_member(new QLabel(QStringLiteral("Şifre")), "_password_label");
    _password_label->setObjectName(QStringLiteral("loginLabel"));

    _password_input = tag_member(new QLineEdit(), "_password_input");
    _password_input->setObjectName(QStringLiteral("loginInput"));
    _password_input->setPlaceholderText(QStringLiteral("Şifrenizi girin"));
    _password_input->setEchoMode(QLineEdit::Password);
    _password_input->setMinimumHeight(42);

    _remember_checkbox = tag_member(new QCheckBox(QStringLiteral("Beni hatırla")), "_remember_checkbox");
    _remember_checkbox->setObjectName(QStringLiteral("loginCheckbox"));

    _error_label = tag_member(new QLabel(), "_error_label");
    _error_label->setObjectName(QStringLiteral("loginError"));
    // The message comes from the caller of show_error() and may contain any characters, so it is
    // shown literally and not parsed as markup.
    _error_label->setTextFormat(Qt::PlainText);
    _error_label->setAlignment(Qt::AlignCenter);
    _error_label->setWordWrap(true);
    _error_label->setMinimumHeight(40);
    // An explicitly hidden child stays hidden when the dialog is shown, and takes no room in the
    // layout. The countdown panel below relies on the same.
    _error_label->hide();

    _login_button = tag_member(new QPushButton(QStringLiteral("Giriş Yap")), "_login_button");
    _login_button->setObjectName(QStringLiteral("loginButton"));
    _login_button->setMinimumHeight(46);
    _login_button->setCursor(Qt::PointingHandCursor);

    _countdown_widget = tag_member(new QWidget(), "_countdown_widget");
    _countdown_widget->setVisible(false);
    auto* countdown_layout = new QVBoxLayout(_countdown_widget);
    countdown_layout->setContentsMargins(0, 0, 0, 0);
    countdown_layout->setSpacing(4);

    _countdown_label = tag_member(new QLabel(), "_countdown_label");
    // It shows a stored user name: never read it as markup.
    _countdown_label->setTextFormat(Qt::PlainText);
    _countdown_label->setAlignment(Qt::AlignCenter);
    _countdown_label->setStyleSheet(QStringLiteral(
        "color: #155724; background-color: #d4edda; padding: 8px; border-radius: 4px; font-weight: bold;"));
    countdown_layout->addWidget(_countdown_label);

    _cancel_auto_btn = tag_member(new QPushButton(QStringLiteral("İptal — Farklı kullanıcı ile giriş yap")),
                                  "_cancel_auto_btn");
    _cancel_auto_btn->setProperty("tone", QStringLiteral("notice"));
    countdown_layout->addWidget(_cancel_auto_btn);

    _countdown_timer = tag_member(new QTimer(this), "_countdown_timer");
    _countdown_remaining = 0;

    _version_label = tag_member(new QLabel(QStringLiteral("v") + QString::fromLatin1(version)), "_version_label");
    _version_label->setObjectName(QStringLiteral("loginVersion"));
    _version_label->setAlignment(Qt::AlignCenter);
}

void LoginDialog::_create_layout() {
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    main_layout->addWidget(_header);
    // The stretch factor gives the form all the height that the fixed header leaves: 420 of 580.
    main_layout->addWidget(_form_container, 1);

    auto* form = new QVBoxLayout(_form_container);
    form->setContentsMargins(35, 25, 35, 20);
    form->setSpacing(8);
    form->addWidget(_username_label);
    form->addWidget(_username_input);
    form->addSpacing(8);
    form->addWidget(_password_label);
    form->addWidget(_password_input);
    form->addSpacing(4);
    form->addWidget(_remember_checkbox);
    form->addSpacing(12);
    form->addWidget(_countdown_widget);
    form->addWidget(_error_label);
    form->addWidget(_login_button);
    // Takes up the spare height, which keeps the version at the lower edge; it shrinks when the
    // error or the countdown appears above.
    form->addStretch();
    form->addWidget(_version_label);
}

void LoginDialog::_connect_signals() {
    connect(_login_button, &QPushButton::clicked, this, [this] { _handle_login(); });
    connect(_password_input, &QLineEdit::returnPressed, this, [this] {
        // Set before anything else because the line edit passes the same key press on to the
        // dialog afterwards, where keyPressEvent() uses the flag to swallow it.
        _return_handled = true;
        _handle_login();
    });
    connect(_username_input, &QLineEdit::returnPressed, this, [this] {
        _return_handled = true;
        // Enter in the name field only moves on to the password; it does not submit the form.
        _password_input->setFocus();
    });
    connect(_cancel_auto_btn, &QPushButton::clicked, this, [this] { _cancel_auto_login(); });
    connect(_countdown_timer, &QTimer::timeout, this, [this] { _on_countdown_tick(); });
    // Comes last because it may start the countdown, whose timer and cancel button must be
    // connected by then.
    _load_remembered_user();
}

void LoginDialog::_handle_login() {
    // Stops the timer before any check, or a tick could accept the dialog while the user is still
    // correcting an empty field.
    _stop_countdown();
    const QString username = get_username();
    const QString password = get_password();
    // The name arrives trimmed, so one made of blanks counts as empty; a password of blanks is
    // taken as typed and passes.
    if (username.isEmpty()) {
        show_error(QStringLiteral("Kullanıcı adı boş olamaz."));
        _username_input->setFocus();
        return;
    }
    if (password.isEmpty()) {
        show_error(QStringLiteral("Şifre boş olamaz."));
        _password_input->setFocus();
        return;
    }
    // A ticked box is honoured by the sign-in loop once the sign-in has succeeded, so that a
    // wrong password is never remembered; an unticked box forgets the user at once.
    if (!remember_requested()) _clear_remembered_user();
    _error_label->hide();
    accept();
}

// Asks load_config() for the data folder at each call. The callers here do so inside a try block,
// so that a failure costs only the remembering.
QString LoginDialog::_get_remember_file() {
    return QDir(load_config().data_dir).filePath(QString::fromLatin1(_REMEMBER_FILE));
}

void LoginDialog::_save_remembered_user(const QString& username, const QString& password) {
    QByteArray sealed;
    try {
        sealed = platform::protect(password.toUtf8());
    } catch (const std::exception& e) {
        // Nothing is ever stored unprotected, and an older user must not sign in in this one's
        // place: what was remembered before goes.
        LOG_WARNING(QStringLiteral("The sign-in is not remembered: the password cannot be sealed for this user: ") +
                    platform::exception_text(e));
        _clear_remembered_user();
        return;
    }
    try {
        nlohmann::ordered_json object;
        // toStdString() yields UTF-8, the encoding read_remembered() insists on. The sealed
        // password is arbitrary bytes, which a JSON text cannot hold, hence Base64.
        object["username"] = username.toStdString();
        object["password"] = sealed.toBase64().toStdString();
        const std::string text = db::json_dumps(object);
        // Whole or not at all: a file that cannot be written leaves the one before as it was.
        utils::write_file_atomic(_get_remember_file(), QByteArray(text.data(), qsizetype(text.size())));
    } catch (const std::exception& e) {
        LOG_WARNING(QStringLiteral("The sign-in is not remembered: ") + platform::exception_text(e));
    }
}

// Puts a new password into an existing entry and never creates one: with no usable entry, or one
// for another name, nothing is written. The names must match exactly, including upper and lower
// case. Without the renewal, the next countdown would submit the old password.
void LoginDialog::_renew_remembered_user(const QString& username, const QString& new_password) {
    try {
        const std::optional<RememberedSignIn> remembered = read_remembered(_get_remember_file());
        if (remembered && remembered->username == username) _save_remembered_user(username, new_password);
    } catch (...) {
    }
}

// Finding no file is the ordinary case. An exception on the way is dropped, since forgetting must
// not keep the user from signing in or cancelling.
void LoginDialog::_clear_remembered_user() {
    try {
        const QString path = _get_remember_file();
        if (QFileInfo::exists(path)) QFile::remove(path);
    } catch (...) {
    }
}

void LoginDialog::_load_remembered_user() {
    try {
        const std::optional<RememberedSignIn> remembered = read_remembered(_get_remember_file());
        if (!remembered) return;
        _username_input->setText(remembered->username);
        _password_input->setText(remembered->password);
        // The tick is more than display: with the box unticked, pressing the button during the
        // countdown would make _handle_login() delete the entry just loaded.
        _remember_checkbox->setChecked(true);
        _start_countdown(remembered->username);
    } catch (...) {
    }
}

// Sets the number and the name before the first text is made, so the full number of seconds is on
// screen at once and the first tick comes a second later.
void LoginDialog::_start_countdown(const QString& username) {
    _countdown_remaining = _AUTO_LOGIN_SECONDS;
    _countdown_username = username;
    _countdown_widget->setVisible(true);
    _update_countdown_text();
    _countdown_timer->start(1000);
}

// Counting from 3, the ticks show 2 and 1, and the third accepts the dialog without showing 0. The
// timer is stopped before accept(), as it repeats and would otherwise fire again. This path
// bypasses _handle_login() and its checks, relying on read_remembered() having returned two
// non-empty texts.
void LoginDialog::_on_countdown_tick() {
    _countdown_remaining -= 1;
    if (_countdown_remaining <= 0) {
        _stop_countdown();
        _error_label->hide();
        accept();
        return;
    }
    _update_countdown_text();
}

// Uses the name kept by _start_countdown(), not the input field, so editing the field does not
// change the text. For the name "depo" and 3 seconds left it reads "Otomatik giriş: depo — 3
// saniye".
void LoginDialog::_update_countdown_text() {
    _countdown_label->setText(QStringLiteral("Otomatik giriş: ") + _countdown_username + QStringLiteral(" — ") +
                              QString::number(_countdown_remaining) + QStringLiteral(" saniye"));
}

// Removes the stored entry as well as the filled-in fields; if it stayed, the next start would
// begin the same countdown again.
void LoginDialog::_cancel_auto_login() {
    _stop_countdown();
    _password_input->clear();
    _username_input->clear();
    _remember_checkbox->setChecked(false);
    _clear_remembered_user();
    _username_input->setFocus();
}

// May be called with no countdown running, as _handle_login() does on an ordinary sign-in:
// stopping an idle timer and hiding a hidden panel change nothing. The input fields keep their
// contents.
void LoginDialog::_stop_countdown() {
    _countdown_timer->stop();
    _countdown_widget->setVisible(false);
}

// The message stays while the user types; clear_error(), a submission with both fields filled or
// the end of the countdown hides it.
void LoginDialog::show_error(const QString& message) {
    _error_label->setText(message);
    _error_label->show();
}

void LoginDialog::clear_error() { _error_label->hide(); }

QString LoginDialog::get_username() const { return _username_input->text().trimmed(); }

QString LoginDialog::get_password() const { return _password_input->text(); }

// Leaves the user name in place and puts the cursor where the password is to be typed again.
void LoginDialog::clear_password() {
    _password_input->clear();
    _password_input->setFocus();
}

bool LoginDialog::remember_requested() const { return _remember_checkbox->isChecked(); }

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // This is the Enter that a line edit has already acted on. Passed to QDialog it would also
    // press the default button: from the name field that would submit the form too early, from the
    // password field a second time. The flag is used up here, so the next Enter counts anew.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && _return_handled) {
        _return_handled = false;
        event->accept();
        return;
    }
    // Another key that reaches the dialog resets the flag, so that a leftover one cannot swallow a
    // later Enter meant for a button.
    _return_handled = false;
    QDialog::keyPressEvent(event);
}

}  // namespace varnolek::ui
