// The settings page: program information and counts, backups, barcode settings, own password and user administration.
//
// The page is one class whose parts live in a file each: the frame (settings_page.cpp), the
// information tab (settings_info_tab.cpp), the backup tab and its list (settings_backup_tab.cpp),
// creating and restoring an archive (settings_backup_operations.cpp, the job itself in
// backup_worker.h), the barcode tab (settings_barcode_tab.cpp) and the own account tab
// (settings_account_tab.cpp). The user administration tab is UserManagementPage.
#pragma once

#include "varnolek/config.h"
#include "varnolek/core/backup.h"
#include "varnolek/db/models/user.h"
#include "varnolek/ui/pages/backup_worker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace varnolek::db {
class DatabaseSession;
}  // namespace varnolek::db

namespace varnolek::ui::pages {

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(const AppConfig& config, db::DatabaseSession& db_session, const db::models::User& current_user,
                 QWidget* parent = nullptr);
    // Waits for the workers that still run: a thread object is never destroyed while it runs.
    ~SettingsPage() override;

    // Starts reading the backup list anew (on a worker), then counts the statistics.
    void refresh_data();

    QTabWidget* _tabs = nullptr;

protected:
    // The backup list is read when its tab is first shown, never while the page is built at sign-in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _setup_ui();
    QWidget* _create_barcode_settings_tab();
    QGroupBox* _create_barcode_group();
    QGroupBox* _create_label_defaults_group();
    void _load_barcode_settings();
    void _update_barcode_preview();
    void _save_barcode_settings();
    QWidget* _create_backup_tab();
    QGroupBox* _create_backup_create_group();
    QGroupBox* _create_backup_list_group();
    QGroupBox* _create_auto_backup_group();
    // Changing backups is an administrator's; everyone may look at the list and the folder.
    void _limit_backups_to_admin();
    QWidget* _create_info_tab();
    QGroupBox* _create_stats_group();
    QWidget* _create_user_settings_tab();
    QWidget* _create_user_management_tab();
    void _connect_signals();
    // Empties the backup table and has a worker read the archives again; each one appears as soon as
    // it is judged, the valid ones newest first above the damaged ones, under a busy line.
    void _load_backups();
    void _start_listing();
    void _add_backup_row(const core::BackupInfo& backup);
    void _on_backup_selected();
    std::optional<QString> _get_selected_backup_path() const;
    void _on_create_backup();
    void _on_backup_finished(bool success, const QString& message, QProgressDialog* progress);
    void _on_restore_backup();
    void _on_restore_from_file();
    void _do_restore(const QString& backup_path);
    void _on_restore_finished(bool success, const QString& message, QProgressDialog* progress);
    void _on_delete_backup();
    void _on_open_backup_dir();
    void _on_cleanup_backups();
    void _refresh_stats();
    void _on_change_password();
    void _load_auto_backup_setting();
    void _on_auto_backup_changed(int state);
    static QString _format_size(std::int64_t size);

    bool _is_admin() const;
    // The busy dialog of an operation, shown window-modal and without a cancel button.
    QProgressDialog* _show_busy_dialog(const QString& label, const QString& title);
    // Starts `worker` as the page's one worker; its result goes to `on_finished` on this thread.
    void _start_worker(std::unique_ptr<BackupWorker> worker, QProgressDialog* progress,
                       void (SettingsPage::*on_finished)(bool, const QString&, QProgressDialog*));
    // True while a started operation has not yet delivered its result; shows its dialog again.
    bool _operation_pending();
    // The list reload of a button or an action: a failure is logged and shows nothing.
    void _reload_backups_quietly();

    AppConfig _config;
    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    core::BackupService _backup_service;

    QLabel* _stats_personnel = nullptr;
    QLabel* _stats_equipment = nullptr;
    QLabel* _stats_transactions = nullptr;
    QPushButton* _refresh_stats_btn = nullptr;

    QLineEdit* _backup_desc = nullptr;
    QPushButton* _create_backup_btn = nullptr;
    QPushButton* _open_backup_dir_btn = nullptr;
    QTableWidget* _backup_table = nullptr;
    QPushButton* _restore_btn = nullptr;
    QPushButton* _restore_file_btn = nullptr;
    QPushButton* _delete_backup_btn = nullptr;
    QPushButton* _refresh_btn = nullptr;
    QLabel* _backup_list_status = nullptr;
    QCheckBox* _auto_backup_check = nullptr;
    QSpinBox* _keep_backups_spin = nullptr;
    QPushButton* _cleanup_btn = nullptr;

    QLineEdit* _barcode_prefix = nullptr;
    QSpinBox* _barcode_length = nullptr;
    QCheckBox* _barcode_include_date = nullptr;
    QLabel* _barcode_preview = nullptr;
    QComboBox* _default_label_template = nullptr;
    QComboBox* _default_barcode_type = nullptr;

    QLineEdit* _current_password = nullptr;
    QLineEdit* _new_password = nullptr;
    QLineEdit* _confirm_password = nullptr;
    QPushButton* _change_password_btn = nullptr;

    // The listing of the backup table: its worker, which listing the table shows (rows of an
    // earlier one are dropped), how many valid rows lead it, and whether another must follow the
    // one still ending.
    std::unique_ptr<BackupListWorker> _list_worker;
    int _listing = 0;
    int _valid_rows = 0;
    bool _relist = false;
    bool _backups_listed = false;

    std::unique_ptr<BackupWorker> _worker;
    // The busy dialog of the operation whose result has not arrived yet; empty when idle.
    QPointer<QProgressDialog> _pending_dialog;
    bool _pending = false;
};

}  // namespace varnolek::ui::pages
