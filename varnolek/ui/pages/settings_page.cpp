/*
 * Assembles the settings page from its tabs, connects their buttons to the handlers and waits for
 * running workers when the page is destroyed. Construction builds every tab first and connects
 * afterwards, because the connections use the widgets the tabs create. An administrator gets five
 * tabs, other users three. The backup list is read when its tab is first shown or on a refresh,
 * through workers the page owns.
 */
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/page_title.h"
#include "varnolek/ui/pages/user_management_page.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/logger.h"

#include <QEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

// The backup service is built from the page's own copy of the configuration, so _config must stay
// declared before _backup_service. The database session is kept as a pointer and has to outlive
// the page.
SettingsPage::SettingsPage(const AppConfig& config, db::DatabaseSession& db_session,
                           const db::models::User& current_user, QWidget* parent)
    : QWidget(parent),
      _config(config),
      _db_session(&db_session),
      _current_user(current_user),
      _backup_service(_config) {
    _setup_ui();
    _connect_signals();
}

// The list worker is told to stop before the wait, since a half-read list can be dropped. The
// operation worker gets no stop and is waited for until it ends, so destroying the page may block
// for that long.
SettingsPage::~SettingsPage() {
    if (_list_worker) {
        _list_worker->stop();
        _list_worker->wait();
    }
    if (_worker) _worker->wait();
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    // Index 1 is the backup tab. The event is only observed: the base class's answer is returned,
    // so the tab still handles its own showing.
    if (event->type() == QEvent::Show && watched == _tabs->widget(1) && !_backups_listed) _load_backups();
    return QWidget::eventFilter(watched, event);
}

bool SettingsPage::_is_admin() const { return _current_user.role == QLatin1String(db::models::UserRole::ADMIN); }

void SettingsPage::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* title = make_page_title(QStringLiteral("Ayarlar"));
    layout->addWidget(title);

    _tabs = new QTabWidget();
    tag_member(_tabs, "_tabs");
    _tabs->addTab(_create_info_tab(), QStringLiteral("ℹ️ Uygulama Bilgisi"));
    _tabs->addTab(_create_backup_tab(), QStringLiteral("💾 Yedekleme"));
    // The filter and eventFilter both find the backup tab by index 1, so it must stay second. The
    // administrator's tabs are added behind it and do not shift it.
    _tabs->widget(1)->installEventFilter(this);
    if (!_is_admin()) _limit_backups_to_admin();
    // For other users this tab is not built, so the barcode widget pointers stay null and must not
    // be used outside it without a check.
    if (_is_admin()) _tabs->addTab(_create_barcode_settings_tab(), QStringLiteral("🏷️ Barkod Ayarları"));
    _tabs->addTab(_create_user_settings_tab(), QStringLiteral("👤 Kullanıcı"));
    if (_is_admin()) _tabs->addTab(_create_user_management_tab(), QStringLiteral("👥 Kullanıcı Yönetimi"));
    layout->addWidget(_tabs);
}

QWidget* SettingsPage::_create_user_management_tab() {
    // The widget itself is the tab's page; it loads its list and reloads it on its own.
    return new UserManagementPage(*_db_session, _current_user);
}

void SettingsPage::_connect_signals() {
    connect(_create_backup_btn, &QPushButton::clicked, this, [this] { _on_create_backup(); });
    connect(_open_backup_dir_btn, &QPushButton::clicked, this, [this] { _on_open_backup_dir(); });
    connect(_backup_table, &QTableWidget::itemSelectionChanged, this, [this] { _on_backup_selected(); });
    connect(_restore_btn, &QPushButton::clicked, this, [this] { _on_restore_backup(); });
    connect(_restore_file_btn, &QPushButton::clicked, this, [this] { _on_restore_from_file(); });
    connect(_delete_backup_btn, &QPushButton::clicked, this, [this] { _on_delete_backup(); });
    connect(_refresh_btn, &QPushButton::clicked, this, [this] { _reload_backups_quietly(); });
    connect(_cleanup_btn, &QPushButton::clicked, this, [this] { _on_cleanup_backups(); });
    // The count can throw, and an exception must not escape from a slot into Qt's event loop, so
    // it is caught and logged here.
    connect(_refresh_stats_btn, &QPushButton::clicked, this, [this] {
        // The counts show nothing when they fail: the labels keep their texts.
        try {
            _refresh_stats();
        } catch (...) {
            LOG_ERROR(QStringLiteral("Statistics refresh failed: ") + error_text(std::current_exception()));
        }
    });
    connect(_change_password_btn, &QPushButton::clicked, this, [this] { _on_change_password(); });
}

// The listing is started first, so a count that throws to the caller does not prevent it.
void SettingsPage::refresh_data() {
    _load_backups();
    _refresh_stats();
}

}  // namespace varnolek::ui::pages
