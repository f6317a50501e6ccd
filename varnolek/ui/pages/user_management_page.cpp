/*
 * Builds a table with one row per account and turns its buttons into database changes on those
 * accounts. The constructor lays out the widgets, connects the add button and loads the rows; each
 * row's edit and delete buttons carry their own copy of the account they were built from. Every
 * action first checks the right of the signed-in account, then asks the user, writes through an
 * AccountService on a session, and hands report_committed the message and the reload. The page
 * therefore shows the accounts as of its last load, which is why editing and deleting fetch the
 * account again by id before they write.
 */
#include "varnolek/ui/pages/user_management_page.h"

#include "varnolek/core/crypto.h"
#include "varnolek/db/session.h"
#include "varnolek/services/account_service.h"
#include "varnolek/services/refusal.h"
#include "varnolek/services/service_base.h"
#include "varnolek/ui/dialogs/user_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/table_keys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

namespace {

using db::models::User;
using db::models::UserRole;

const QString ERROR_TITLE = QStringLiteral("Hata");

QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

// The columns of the account list; the last holds each row's buttons.
void shape_user_table(QTableWidget* table) {
    // The columns must exist before the labels and resize modes below are set, as Qt addresses
    // both by column index. The order is also the one _add_user_row writes by number, 0 to 5, so a
    // column moved here must be moved there too.
    table->setColumnCount(6);
    table->setHorizontalHeaderLabels({QStringLiteral("Kullanıcı Adı"), QStringLiteral("Ad Soyad"), QStringLiteral("Rol"),
                                      QStringLiteral("Durum"), QStringLiteral("Son Giriş"), QStringLiteral("İşlemler")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSortingEnabled(true);
    table->verticalHeader()->setVisible(false);
    QHeaderView* header = table->horizontalHeader();
    // The full name takes the width the other columns leave. The last column starts at 210 pixels
    // and can be dragged; the buttons need at least 90 + 70, with 6 between them and margins of 4
    // + 4, which makes 174.
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(5, QHeaderView::Interactive);
    table->setColumnWidth(5, 210);
    // A row's buttons are at least 30 high inside margins of 4 above and below, 38 in all, so they
    // fit in 50.
    table->verticalHeader()->setDefaultSectionSize(50);
    widgets::pass_tab_on(table);
}

// The colours of the roles, under the list.
QHBoxLayout* role_legend() {
    // Made without a parent: the caller's addLayout takes the layout over, and its labels become
    // children of the page with it.
    auto* legend_layout = new QHBoxLayout();
    legend_layout->addWidget(new QLabel(QStringLiteral("Roller:")));
    // The texts are the same as those _get_role_display puts in the role column; a role renamed or
    // added has to be changed in both places.
    const std::pair<const char*, const char*> badges[] = {
        {"🔴 Yönetici", "color: #e74c3c;"}, {"🟢 Operatör", "color: #27ae60;"}, {"🔵 Okuyucu", "color: #3498db;"}};
    for (const auto& [text, style] : badges) {
        auto* badge = tag_member(new QLabel(QString::fromUtf8(text)), "role_badge");
        badge->setStyleSheet(QString::fromLatin1(style));
        legend_layout->addWidget(badge);
    }
    legend_layout->addStretch();
    return legend_layout;
}

}  // namespace

// The order is fixed: connecting needs the add button and loading needs the table, and both are
// null until _setup_ui has run. The signed-in account is copied, so rights and the "own row" test
// go by its state at construction.
UserManagementPage::UserManagementPage(db::DatabaseSession& db_session, const User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    refresh_data();
}

void UserManagementPage::_setup_ui() {
    // Given the page as parent, the layout makes everything added to it a child of the page, which
    // deletes it; the members are plain pointers for that reason.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header_layout = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Kullanıcı Yönetimi"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    header_layout->addWidget(title);
    header_layout->addStretch();
    _add_btn = tag_member(new QPushButton(QStringLiteral("+ Yeni Kullanıcı")), "_add_btn");
    _add_btn->setObjectName(QStringLiteral("primaryButton"));
    _add_btn->setFixedWidth(140);
    header_layout->addWidget(_add_btn);
    layout->addLayout(header_layout);

    auto* info_label = tag_member(
        new QLabel(QStringLiteral("Sistem kullanıcılarını bu sayfadan yönetebilirsiniz. Her kullanıcının bir rolü vardır "
                                  "ve bu rol, erişebileceği özellikleri belirler.")),
        "info_label");
    info_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    info_label->setWordWrap(true);
    layout->addWidget(info_label);

    _table = tag_member(new QTableWidget(), "_table");
    shape_user_table(_table);
    layout->addWidget(_table);

    layout->addLayout(role_legend());
}

void UserManagementPage::_connect_signals() {
    connect(_add_btn, &QPushButton::clicked, this,
            [this] { guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _on_add_user(); }); });
}

void UserManagementPage::refresh_data() {
    // With sorting on, filling a sorted column moves the row at once. A row added at index 3 whose
    // name sorts first would jump to 0, and the full name then written to row 3 would land on
    // another account. Turning sorting back on at the end sorts the whole table by the header's
    // current column.
    _table->setSortingEnabled(false);
    _table->setRowCount(0);
    _db_session->get_session([&](db::Session& s) {
        for (const User& user : services::AccountService(s).list_users()) _add_user_row(user);
    });
    _table->setSortingEnabled(true);
}

// Appends at the end and fills the cells by that row number, so it relies on the caller having
// switched sorting off.
void UserManagementPage::_add_user_row(const User& user) {
    const int row = _table->rowCount();
    _table->insertRow(row);
    // Compared by id, not by name; it decides the "(siz)" mark here and the disabled delete button
    // in _create_row_actions.
    const bool own = user.id == _current_user.id;

    auto* name = new QTableWidgetItem(user.username);
    name->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(user.id));
    if (own) {
        name->setText(user.username + QStringLiteral(" (siz)"));
        name->setForeground(Qt::darkBlue);
    }
    _table->setItem(row, 0, name);
    _table->setItem(row, 1, new QTableWidgetItem(user.full_name));

    auto* role = new QTableWidgetItem(_get_role_display(user.role));
    // A role that is neither administrator nor operator gets the reader's blue, including one this
    // page does not know.
    if (user.role == QLatin1String(UserRole::ADMIN))
        role->setForeground(Qt::darkRed);
    else if (user.role == QLatin1String(UserRole::OPERATOR))
        role->setForeground(Qt::darkGreen);
    else
        role->setForeground(Qt::darkBlue);
    _table->setItem(row, 2, role);

    auto* status = new QTableWidgetItem(user.is_active ? QStringLiteral("Aktif") : QStringLiteral("Pasif"));
    if (!user.is_active) status->setForeground(Qt::gray);
    _table->setItem(row, 3, status);
    _table->setItem(row, 4, new QTableWidgetItem(user.last_login ? user.last_login->strftime(QStringLiteral("%d.%m.%Y %H:%M"))
                                                                 : QString()));

    // The table takes ownership of the widget and drops it with the row when refresh_data sets the
    // row count to 0.
    _table->setCellWidget(row, 5, _create_row_actions(user, own));
}

QWidget* UserManagementPage::_create_row_actions(const User& user, bool own) {
    auto* actions = new QWidget();
    auto* actions_layout = new QHBoxLayout(actions);
    actions_layout->setContentsMargins(4, 4, 4, 4);
    actions_layout->setSpacing(6);

    auto* edit_btn = tag_member(new QPushButton(QStringLiteral("✏\uFE0F Düzenle")), "edit_btn");
    edit_btn->setMinimumWidth(90);
    edit_btn->setMinimumHeight(30);
    edit_btn->setProperty("tone", QStringLiteral("info"));
    // The reload at the end of an action replaces this very button while its click is being
    // delivered; the table disposes of removed cell widgets only once control is back in the event loop.
    connect(edit_btn, &QPushButton::clicked, this, [this, user](bool) {
        // Copied to the stack so that the account stays valid for the whole action, even if the
        // button goes and takes the captured copy with it.
        const User row_user = user;
        guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _on_edit_user(row_user); });
    });
    actions_layout->addWidget(edit_btn);

    auto* delete_btn = tag_member(new QPushButton(QStringLiteral("🗑 Sil")), "delete_btn");
    delete_btn->setMinimumWidth(70);
    delete_btn->setMinimumHeight(30);
    delete_btn->setProperty("tone", QStringLiteral("danger"));
    connect(delete_btn, &QPushButton::clicked, this, [this, user](bool) {
        const User row_user = user;
        guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _on_delete_user(row_user); });
    });
    if (own) {
        delete_btn->setEnabled(false);
        delete_btn->setToolTip(QStringLiteral("Kendi hesabınızı silemezsiniz"));
    }
    actions_layout->addWidget(delete_btn);
    return actions;
}

// An unknown role is shown as it is stored rather than left blank.
QString UserManagementPage::_get_role_display(const QString& role) {
    if (role == QLatin1String(UserRole::ADMIN)) return QStringLiteral("🔴 Yönetici");
    if (role == QLatin1String(UserRole::OPERATOR)) return QStringLiteral("🟢 Operatör");
    if (role == QLatin1String(UserRole::READER)) return QStringLiteral("🔵 Okuyucu");
    return role;
}

// Returns true when the action must stop, after the warning has been shown; callers return at once
// on true.
bool UserManagementPage::_refuse_without_right() {
    if (_current_user.is_admin()) return false;
    prompts::warning(this, ERROR_TITLE, services::NO_WRITE_RIGHT);
    return true;
}

// The null account passed to the dialog marks a new one, where editing passes the account to fill
// in. Nothing is written unless the dialog is accepted.
void UserManagementPage::_on_add_user() {
    if (_refuse_without_right()) return;
    dialogs::UserDialog dialog(this, nullptr, &_current_user);
    if (dialog.exec() != QDialog::Accepted) return;
    const dialogs::UserData data = dialog.get_data();

    guard_slot(
        this, QStringLiteral("Kullanıcı oluşturulamadı:"),
        [&] {
            const QString username = _db_session->get_session([&](db::Session& s) {
                // The form's password is optional, so it is checked before it is dereferenced
                // below. The refusal leaves the session's function as an exception and reaches the
                // guard around it, and no message of success follows.
                if (!data.password) throw services::Refusal(QStringLiteral("Şifre gereklidir."));
                User new_user;
                new_user.username = data.username;
                new_user.full_name = data.full_name;
                new_user.role = data.role;
                new_user.is_active = data.is_active;
                services::AccountService(s).add_user(new_user, *data.password);
                return new_user.username;
            });
            report_committed(this, quoted(username) + QStringLiteral(" kullanıcısı oluşturuldu."),
                             [this] { refresh_data(); });
        },
        ERROR_TITLE);
}

// The account is read, edited in the dialog and saved within one session. Only the id of the row's
// copy is used, so the form opens with the stored values and not with those of the last load.
void UserManagementPage::_on_edit_user(const User& user) {
    if (_refuse_without_right()) return;
    // Set only after the commit. It stays empty when the account is missing, the dialog is
    // cancelled or the save fails, and then the success message and reload at the end are skipped.
    std::optional<QString> updated_name;
    _db_session->get_session([&](db::Session& s) {
        std::optional<User> fresh = s.get<User>(user.id);
        if (!fresh) {
            prompts::warning(this, ERROR_TITLE, QStringLiteral("Kullanıcı bulunamadı."));
            refresh_data();
            return;
        }
        dialogs::UserDialog dialog(this, &*fresh, &_current_user);
        if (dialog.exec() != QDialog::Accepted) return;
        const dialogs::UserData data = dialog.get_data();
        try {
            // Taken before the first change, because update_user receives the account both as it
            // was and as it is to be.
            const User stored = *fresh;
            fresh->full_name = data.full_name;
            // The signed-in account keeps its role and active flag, whatever the form delivered.
            if (fresh->id != _current_user.id) {
                fresh->role = data.role;
                fresh->is_active = data.is_active;
            }
            // A form without a password leaves the stored hash as it was.
            if (data.password) fresh->password_hash = core::hash_password(*data.password);
            services::AccountService(s).update_user(stored, *fresh);
            s.commit();
            updated_name = fresh->username;
        } catch (...) {
            // The error is kept before the rollback is tried, and a failing rollback is swallowed,
            // so the user is told why the save failed and not why the rollback did.
            const std::exception_ptr error = std::current_exception();
            try {
                s.rollback();
            } catch (...) {
            }
            report_exception(this, QStringLiteral("Kullanıcı güncellenemedi:"), error, ERROR_TITLE);
        }
    });
    if (updated_name)
        report_committed(this, quoted(*updated_name) + QStringLiteral(" kullanıcısı güncellendi."),
                         [this] { refresh_data(); });
}

void UserManagementPage::_on_delete_user(const User& user) {
    if (_refuse_without_right()) return;
    // Checked here as well as by the disabled button, so the rule does not depend on the state of
    // the row.
    if (user.id == _current_user.id) {
        prompts::warning(this, ERROR_TITLE, QStringLiteral("Kendi hesabınızı silemezsiniz."));
        return;
    }
    // The ledger names the operator of every transaction: such an account can only be made passive.
    if (_db_session->get_session([&](db::Session& s) { return services::AccountService(s).has_transactions(user.id); })) {
        prompts::warning(this, ERROR_TITLE, services::USER_HAS_TRANSACTIONS);
        return;
    }
    // "No" is the default button, so pressing Enter straight away deletes nothing.
    const auto reply = prompts::question(
        this, QStringLiteral("Kullanıcı Sil"),
        quoted(user.username) + QStringLiteral(" kullanıcısını silmek istediğinizden emin misiniz?\n\nBu işlem geri alınamaz."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (reply != QMessageBox::Yes) return;

    // This inner guard gives a failed deletion its own heading; a failure in the checks above goes
    // to the guard around the button's click instead.
    guard_slot(
        this, QStringLiteral("Kullanıcı silinemedi:"),
        [&] {
            _db_session->get_session([&](db::Session& s) {
                // Fetched again by id; if the account has gone since the list was loaded there is
                // nothing to remove, and the message and the reload follow all the same.
                if (std::optional<User> user_to_delete = s.get<User>(user.id))
                    services::AccountService(s).remove_user(*user_to_delete);
            });
            report_committed(this, quoted(user.username) + QStringLiteral(" kullanıcısı silindi."),
                             [this] { refresh_data(); });
        },
        ERROR_TITLE);
}

}  // namespace varnolek::ui::pages
