// The administrators' screen for the sign-in accounts: list, add, edit and delete, roles and passwords.
//
// It is the last tab of the settings page and exists only for an administrator:
//
//   if (current_user.role == QLatin1String(db::models::UserRole::ADMIN))
//       tabs->addTab(new pages::UserManagementPage(db_session, current_user), QStringLiteral("👥 Kullanıcı Yönetimi"));
//
// The widget loads the accounts when it is built and reloads only after its own actions.
#pragma once

#include "varnolek/db/models/user.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace varnolek::db {
class DatabaseSession;
class Session;
}

namespace varnolek::ui::pages {

class UserManagementPage : public QWidget {
    Q_OBJECT

public:
    // Fills the table before it returns; a failed first load leaves the constructor.
    UserManagementPage(db::DatabaseSession& db_session, const db::models::User& current_user,
                       QWidget* parent = nullptr);

    // Rebuilds the table from every account; reports nothing and throws a failure on.
    void refresh_data();

private:
    void _setup_ui();
    void _connect_signals();
    void _add_user_row(const db::models::User& user);
    // The row's edit and delete buttons; `own` is the signed-in account, which cannot delete itself.
    QWidget* _create_row_actions(const db::models::User& user, bool own);
    static QString _get_role_display(const QString& role);
    void _on_add_user();
    void _on_edit_user(const db::models::User& user);
    void _on_delete_user(const db::models::User& user);
    // The actions refuse an account that is not an administrator, whatever the screen shows.
    bool _refuse_without_right();

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    QPushButton* _add_btn = nullptr;
    QTableWidget* _table = nullptr;
};

}  // namespace varnolek::ui::pages
