#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/core/auth.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/platform/paths.h"
#include "varnolek/services/barcode_service.h"
#include "varnolek/services/label_service.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/launcher.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/user_management_page.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/validators.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace varnolek::ui::pages {

namespace {

const QString AUTO_BACKUP_KEY = QStringLiteral("auto_backup_on_exit");
const QString BARCODE_PREFIX_KEY = QStringLiteral("barcode_prefix");
const QString BARCODE_LENGTH_KEY = QStringLiteral("barcode_length");
const QString BARCODE_INCLUDE_DATE_KEY = QStringLiteral("barcode_include_date");
const QString DEFAULT_PREFIX = QStringLiteral("VRN");
const QString ADMIN_ONLY = QStringLiteral("Yedekleri yalnızca yönetici değiştirebilir.");
const QString PICK_A_BACKUP = QStringLiteral("Önce listeden bir yedek seçin.");

QString bold(const QString& value) { return QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b>"); }

QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A recorded creation time read as ISO 8601 ("2024-05-01", "2024-05-01T14:03", seconds, a
// fraction and a UTC offset optional); the date and the wall-clock hour and minute, or no value.
std::optional<QDateTime> parse_iso_datetime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?)?"
        "(?:Z|[+-]\\d{2}(?::?\\d{2}(?::?\\d{2}(?:\\.\\d{1,6})?)?)?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return QDateTime(date, QTime(hour, minute));
}

QString backup_date_text(const std::optional<QString>& created_at) {
    if (!created_at || created_at->isEmpty()) return QStringLiteral("-");
    if (const auto parsed = parse_iso_datetime(*created_at))
        return parsed->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return created_at->left(16);
}

// A whole decimal number with an optional sign and blanks around it, as the stored length is read.
std::int64_t parse_whole_number(const std::optional<QString>& value) {
    if (!value) throw std::invalid_argument("no stored value");
    bool ok = false;
    const qlonglong number = value->trimmed().toLongLong(&ok, 10);
    if (!ok) throw std::invalid_argument("not a whole number: " + value->toStdString());
    return number;
}

QPushButton* button(const QString& caption, int minimum_height, const QString& colour, bool enabled = true) {
    auto* b = new QPushButton(caption);
    b->setMinimumHeight(minimum_height);
    b->setMinimumWidth(80);
    if (!enabled) b->setEnabled(false);
    // The padding keeps the caption clear of the edges: a style sheet's button is otherwise only as
    // wide as its text.
    b->setStyleSheet(QStringLiteral("background-color: %1; padding: 4px 12px;").arg(colour));
    return b;
}

}  // namespace

// ---- the worker ----------------------------------------------------------------------------------

BackupWorker::BackupWorker(core::BackupService& backup_service, QString operation, std::optional<QString> backup_path,
                           QString description, const db::Engine* engine)
    : QThread(nullptr),
      _backup_service(backup_service),
      _operation(std::move(operation)),
      _backup_path(std::move(backup_path)),
      _description(std::move(description)),
      _engine(engine) {}

void BackupWorker::run() {
    const bool create = _operation == QLatin1String("create");
    if (!create && _operation != QLatin1String("restore")) return;
    try {
        if (create) {
            Q_EMIT progress(QStringLiteral("Yedek oluşturuluyor..."));
            const QString path = _backup_service.create_backup(_description, false);
            Q_EMIT finished(true, QStringLiteral("Yedek oluşturuldu:\n") + path);
        } else {
            Q_EMIT progress(QStringLiteral("Yedek geri yükleniyor..."));
            if (!_engine) throw std::logic_error("restore without the database engine");
            if (!_backup_path) throw core::BackupError(QStringLiteral("Yedek dosyası bulunamadı."));
            _backup_service.restore_backup(*_backup_path, *_engine);
            Q_EMIT finished(true, QStringLiteral("Geri yükleme tamamlandı.\n\n"
                                                 "Değişikliklerin etkili olması için uygulamayı yeniden başlatın."));
        }
    } catch (const core::BackupError& e) {
        Q_EMIT finished(false, e.message());
    } catch (...) {
        Q_EMIT finished(false, QStringLiteral("Beklenmeyen hata: ") + error_text(std::current_exception()));
    }
}

// ---- the frame -----------------------------------------------------------------------------------

SettingsPage::SettingsPage(const AppConfig& config, db::DatabaseSession& db_session,
                           const db::models::User& current_user, QWidget* parent)
    : QWidget(parent),
      _config(config),
      _db_session(&db_session),
      _current_user(current_user),
      _backup_service(_config) {
    _setup_ui();
    _connect_signals();
    _load_backups();
}

SettingsPage::~SettingsPage() {
    if (_worker) _worker->wait();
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
    if (!_is_admin()) {
        // Changing backups is an administrator's; everyone may look at the list and the folder.
        for (QWidget* w : std::initializer_list<QWidget*>{_backup_desc, _create_backup_btn, _restore_file_btn,
                                                          _cleanup_btn, _keep_backups_spin, _auto_backup_check})
            enable_with_reason(w, false, ADMIN_ONLY);
    }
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

void SettingsPage::refresh_data() {
    _load_backups();
    _refresh_stats();
}

// ---- information tab -----------------------------------------------------------------------------

QWidget* SettingsPage::_create_info_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);

    auto* app_group = new QGroupBox(QStringLiteral("Uygulama Bilgisi"));
    auto* app_form = new QFormLayout(app_group);
    app_form->addRow(QStringLiteral("Uygulama:"), new QLabel(bold(QString::fromUtf8(varnolek::app_name))));
    app_form->addRow(QStringLiteral("Versiyon:"), new QLabel(bold(QString::fromUtf8(varnolek::version))));
    app_form->addRow(QStringLiteral("Geliştirici:"), new QLabel(QStringLiteral("<b>Morvantis Yazılım</b>")));
    layout->addWidget(app_group);

    auto* paths_group = new QGroupBox(QStringLiteral("Dosya Konumları"));
    auto* paths_form = new QFormLayout(paths_group);
    const QString data_dir = QDir::toNativeSeparators(_config.data_dir);
    const QString db_file =
        QDir::toNativeSeparators(platform::join_path(_config.data_dir, QStringLiteral("varnolek.db")));
    const QString backup_dir = QDir::toNativeSeparators(_backup_service.get_backup_dir());
    const std::pair<const char*, QString> rows[] = {
        {"Veri Klasörü:", data_dir}, {"Veritabanı:", db_file}, {"Yedek Klasörü:", backup_dir}};
    for (const auto& [caption, path] : rows) {
        QLabel* label = plain_label(path);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        paths_form->addRow(QString::fromUtf8(caption), label);
    }
    layout->addWidget(paths_group);

    auto* stats_group = new QGroupBox(QStringLiteral("Veritabanı İstatistikleri"));
    auto* stats_form = new QFormLayout(stats_group);
    _stats_personnel = tag_member(new QLabel(QStringLiteral("-")), "_stats_personnel");
    _stats_equipment = tag_member(new QLabel(QStringLiteral("-")), "_stats_equipment");
    _stats_transactions = tag_member(new QLabel(QStringLiteral("-")), "_stats_transactions");
    _refresh_stats_btn = tag_member(new QPushButton(QStringLiteral("İstatistikleri Yenile")), "_refresh_stats_btn");
    _refresh_stats_btn->setMaximumWidth(200);
    stats_form->addRow(QStringLiteral("Personel Sayısı:"), _stats_personnel);
    stats_form->addRow(QStringLiteral("Ekipman Sayısı:"), _stats_equipment);
    stats_form->addRow(QStringLiteral("İşlem Sayısı:"), _stats_transactions);
    stats_form->addRow(QString(), _refresh_stats_btn);
    layout->addWidget(stats_group);

    layout->addStretch();
    return tab;
}

void SettingsPage::_refresh_stats() {
    using namespace db::models;
    _db_session->get_session([&](db::Session& s) {
        const std::int64_t personnel = s.count<Personnel>();
        const std::int64_t equipment = s.count<Equipment>();
        const std::int64_t transactions = s.count<Transaction>();
        _stats_personnel->setText(bold(QString::number(personnel)));
        _stats_equipment->setText(bold(QString::number(equipment)));
        _stats_transactions->setText(bold(QString::number(transactions)));
    });
}

// ---- backup tab ----------------------------------------------------------------------------------

QWidget* SettingsPage::_create_backup_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);

    auto* create_group = new QGroupBox(QStringLiteral("Yedek Oluştur"));
    auto* create_layout = new QVBoxLayout(create_group);
    auto* info_label = new QLabel(QStringLiteral(
        "Veritabanı ve personel fotoğraflarının yedeğini oluşturun. Her yedek, veritabanı dosyasını ve "
        "fotoğrafları içeren bir ZIP arşivi olarak yedek klasörüne kaydedilir."));
    info_label->setWordWrap(true);
    info_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    create_layout->addWidget(info_label);

    auto* desc_layout = new QHBoxLayout();
    desc_layout->addWidget(new QLabel(QStringLiteral("Açıklama:")));
    _backup_desc = tag_member(new QLineEdit(), "_backup_desc");
    _backup_desc->setPlaceholderText(QStringLiteral("Opsiyonel yedek açıklaması..."));
    _backup_desc->setMaxLength(200);
    desc_layout->addWidget(_backup_desc);
    create_layout->addLayout(desc_layout);

    auto* btn_layout = new QHBoxLayout();
    _create_backup_btn = tag_member(button(QStringLiteral("Yedek Oluştur"), 40, QStringLiteral("#27ae60")),
                                    "_create_backup_btn");
    _open_backup_dir_btn = tag_member(button(QStringLiteral("Yedek Klasörünü Aç"), 40, QStringLiteral("#3498db")),
                                      "_open_backup_dir_btn");
    btn_layout->addWidget(_create_backup_btn);
    btn_layout->addWidget(_open_backup_dir_btn);
    btn_layout->addStretch();
    create_layout->addLayout(btn_layout);
    layout->addWidget(create_group);

    auto* list_group = new QGroupBox(QStringLiteral("Mevcut Yedekler"));
    auto* list_layout = new QVBoxLayout(list_group);
    _backup_table = tag_member(new QTableWidget(), "_backup_table");
    _backup_table->setColumnCount(5);
    _backup_table->setHorizontalHeaderLabels({QStringLiteral("Dosya Adı"), QStringLiteral("Tarih"),
                                              QStringLiteral("Boyut"), QStringLiteral("Açıklama"),
                                              QStringLiteral("Durum")});
    _backup_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _backup_table->setSelectionMode(QAbstractItemView::SingleSelection);
    _backup_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _backup_table->setAlternatingRowColors(true);
    QHeaderView* header = _backup_table->horizontalHeader();
    // Archive names differ only in their date and time at the end: the name is never cut, and the
    // description takes what room is left.
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Interactive);
    _backup_table->setColumnWidth(1, 140);
    _backup_table->setColumnWidth(2, 80);
    _backup_table->setColumnWidth(4, 80);
    list_layout->addWidget(_backup_table);

    auto* action_layout = new QHBoxLayout();
    _restore_btn = tag_member(button(QStringLiteral("Geri Yükle"), 38, QStringLiteral("#f39c12"), false), "_restore_btn");
    _restore_file_btn = tag_member(button(QStringLiteral("Dosyadan Geri Yükle..."), 38, QStringLiteral("#9b59b6")),
                                   "_restore_file_btn");
    _delete_backup_btn = tag_member(button(QStringLiteral("Sil"), 38, QStringLiteral("#e74c3c"), false),
                                    "_delete_backup_btn");
    _refresh_btn = tag_member(button(QStringLiteral("Yenile"), 38, QStringLiteral("#7f8c8d")), "_refresh_btn");
    for (QPushButton* b : {_restore_btn, _restore_file_btn, _delete_backup_btn, _refresh_btn}) action_layout->addWidget(b);
    action_layout->addStretch();
    list_layout->addLayout(action_layout);
    _on_backup_selected();
    layout->addWidget(list_group);

    auto* auto_group = new QGroupBox(QStringLiteral("Otomatik Yedekleme"));
    auto* auto_layout = new QFormLayout(auto_group);
    _auto_backup_check = tag_member(new QCheckBox(QStringLiteral("Uygulama kapanırken otomatik yedekle")),
                                    "_auto_backup_check");
    connect(_auto_backup_check, &QCheckBox::stateChanged, this, [this](int state) { _on_auto_backup_changed(state); });
    _load_auto_backup_setting();
    auto_layout->addRow(_auto_backup_check);
    _keep_backups_spin = tag_member(new QSpinBox(), "_keep_backups_spin");
    _keep_backups_spin->setRange(1, 30);
    _keep_backups_spin->setValue(5);
    _keep_backups_spin->setSuffix(QStringLiteral(" adet"));
    auto_layout->addRow(QStringLiteral("Saklanacak yedek sayısı:"), _keep_backups_spin);
    _cleanup_btn = tag_member(new QPushButton(QStringLiteral("Eski Yedekleri Temizle")), "_cleanup_btn");
    _cleanup_btn->setMaximumWidth(200);
    auto_layout->addRow(QString(), _cleanup_btn);
    layout->addWidget(auto_group);

    return tab;
}

QString SettingsPage::_format_size(std::int64_t size) { return core::BackupService::_format_size(size); }

void SettingsPage::_load_backups() {
    _backup_table->setRowCount(0);
    for (const core::BackupInfo& backup : _backup_service.list_backups()) {
        const int row = _backup_table->rowCount();
        _backup_table->insertRow(row);

        auto* name = new QTableWidgetItem(backup.filename.isEmpty() ? QStringLiteral("-") : backup.filename);
        name->setData(Qt::UserRole, backup.path);
        _backup_table->setItem(row, 0, name);

        _backup_table->setItem(row, 1, new QTableWidgetItem(backup_date_text(backup.is_valid ? backup.created_at : std::nullopt)));

        auto* size = new QTableWidgetItem(_format_size(backup.is_valid ? backup.backup_size : backup.size));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _backup_table->setItem(row, 2, size);

        const bool has_description = backup.is_valid && backup.description && !backup.description->isEmpty();
        _backup_table->setItem(row, 3, new QTableWidgetItem(has_description ? *backup.description : QStringLiteral("-")));

        auto* status = new QTableWidgetItem(backup.is_valid ? QStringLiteral("✓ Geçerli") : QStringLiteral("✗ Hatalı"));
        status->setForeground(backup.is_valid ? QColor(Qt::darkGreen) : QColor(Qt::red));
        _backup_table->setItem(row, 4, status);
    }
}

void SettingsPage::_reload_backups_quietly() {
    try {
        _load_backups();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Backup list failed: ") + error_text(std::current_exception()));
    }
}

void SettingsPage::_on_backup_selected() {
    const bool selected = !_backup_table->selectedItems().isEmpty();
    const QString why_not = _is_admin() ? PICK_A_BACKUP : ADMIN_ONLY;
    enable_with_reason(_restore_btn, selected && _is_admin(), why_not);
    enable_with_reason(_delete_backup_btn, selected && _is_admin(), why_not);
}

std::optional<QString> SettingsPage::_get_selected_backup_path() const {
    const QList<QTableWidgetItem*> selected = _backup_table->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* first = _backup_table->item(selected.first()->row(), 0);
    if (!first) return std::nullopt;
    const QVariant path = first->data(Qt::UserRole);
    if (!path.isValid()) return std::nullopt;
    return path.toString();
}

void SettingsPage::_on_delete_backup() {
    if (!_is_admin()) return;
    const std::optional<QString> path = _get_selected_backup_path();
    if (!path) return;
    if (prompts::question(this, QStringLiteral("Yedek Sil"),
                          QStringLiteral("Bu yedeği silmek istediğinizden emin misiniz?\n\n") + QFileInfo(*path).fileName(),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        _backup_service.delete_backup(*path);
    } catch (const core::BackupError& e) {
        prompts::critical(this, QStringLiteral("Hata"), e.message());
        return;
    } catch (...) {
        report_exception(this, QStringLiteral("Yedek silme başarısız:"), std::current_exception());
        return;
    }
    try {
        _load_backups();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Backup list failed: ") + error_text(std::current_exception()));
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Yedek silindi."));
}

void SettingsPage::_on_open_backup_dir() {
    const QString folder = _backup_service.get_backup_dir();
    if (!QFileInfo(folder).isDir()) return;
    if (!launcher::show_folder(QDir::toNativeSeparators(folder)))
        LOG_WARNING(QStringLiteral("Could not show the backup folder: ") + folder);
}

void SettingsPage::_on_cleanup_backups() {
    if (!_is_admin()) return;
    const int keep = _keep_backups_spin->value();
    if (prompts::question(this, QStringLiteral("Yedekleri Temizle"),
                          QStringLiteral("En son %1 yedek tutulacak, diğerleri silinecek.\n\nDevam edilsin mi?").arg(keep),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    int deleted = 0;
    try {
        deleted = _backup_service.cleanup_old_backups(keep);
    } catch (...) {
        const QString reason = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("Backup cleanup failed: ") + reason);
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Eski yedekler temizlenemedi:\n") + reason);
        _reload_backups_quietly();
        return;
    }
    _reload_backups_quietly();
    prompts::information(this, QStringLiteral("Temizlik Tamamlandı"),
                         QString::number(deleted) + QStringLiteral(" adet eski yedek silindi."));
}

// ---- creating and restoring ----------------------------------------------------------------------

QProgressDialog* SettingsPage::_show_busy_dialog(const QString& label, const QString& title) {
    auto* progress = new QProgressDialog(label, QString(), 0, 0, this);
    progress->setWindowTitle(title);
    progress->setWindowModality(Qt::WindowModal);
    progress->show();
    return progress;
}

bool SettingsPage::_operation_pending() {
    if (!_pending) return false;
    // The busy dialog was closed by its frame or Escape while the operation goes on.
    if (_pending_dialog) _pending_dialog->show();
    return true;
}

void SettingsPage::_start_worker(std::unique_ptr<BackupWorker> worker, QProgressDialog* progress,
                                 void (SettingsPage::*on_finished)(bool, const QString&, QProgressDialog*)) {
    // The previous worker has delivered its result; its thread may still be on its way out.
    if (_worker) _worker->wait();
    _worker = std::move(worker);
    _pending = true;
    _pending_dialog = progress;
    QPointer<QProgressDialog> dialog(progress);
    connect(_worker.get(), &BackupWorker::finished, this, [this, dialog, on_finished](bool success, const QString& message) {
        _pending = false;
        _pending_dialog.clear();
        (this->*on_finished)(success, message, dialog.data());
    });
    _worker->start();
}

void SettingsPage::_on_create_backup() {
    if (!_is_admin() || _operation_pending()) return;
    const QString description = _backup_desc->text().trimmed();
    QProgressDialog* progress = _show_busy_dialog(QStringLiteral("Yedek oluşturuluyor..."), QStringLiteral("Yedekleme"));
    _start_worker(std::make_unique<BackupWorker>(_backup_service, QStringLiteral("create"), std::nullopt, description),
                  progress, &SettingsPage::_on_backup_finished);
}

void SettingsPage::_on_backup_finished(bool success, const QString& message, QProgressDialog* progress) {
    if (progress) {
        progress->close();
        progress->deleteLater();
    }
    if (!success) {
        prompts::critical(this, QStringLiteral("Hata"), message);
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"), message);
    _backup_desc->clear();
    _reload_backups_quietly();
}

void SettingsPage::_on_restore_backup() {
    if (!_is_admin()) return;
    const std::optional<QString> path = _get_selected_backup_path();
    if (!path) return;
    _do_restore(*path);
}

void SettingsPage::_on_restore_from_file() {
    if (!_is_admin()) return;
    const QString path = prompts::open_file_name(this, QStringLiteral("Yedek Dosyası Seç"), _backup_service.get_backup_dir(),
                                                 QStringLiteral("Yedek Dosyaları (*.zip);;Tüm Dosyalar (*)"));
    if (path.isEmpty()) return;
    _do_restore(path);
}

void SettingsPage::_do_restore(const QString& backup_path) {
    if (_operation_pending()) return;
    if (prompts::warning(this, QStringLiteral("Geri Yükleme Onayı"),
                         QStringLiteral("Veritabanı bu yedekten geri yüklenecek.\n\nMevcut veriler kaybedilecek!\n\n"
                                        "Devam etmek istiyor musunuz?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The database file is replaced only while no connection of the program is open; the engine
    // refuses new ones until a failed restore reopens it.
    db::Engine& engine = _db_session->engine();
    engine.close_all();
    QProgressDialog* progress = _show_busy_dialog(QStringLiteral("Geri yükleniyor..."), QStringLiteral("Geri Yükleme"));
    _start_worker(std::make_unique<BackupWorker>(_backup_service, QStringLiteral("restore"), backup_path, QString(), &engine),
                  progress, &SettingsPage::_on_restore_finished);
}

void SettingsPage::_on_restore_finished(bool success, const QString& message, QProgressDialog* progress) {
    if (progress) {
        progress->close();
        progress->deleteLater();
    }
    if (!success) {
        _db_session->engine().reopen();
        prompts::critical(this, QStringLiteral("Hata"), message);
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"),
                         QStringLiteral("Geri yükleme tamamlandı.\n\n"
                                        "Değişikliklerin etkili olması için uygulama yeniden başlatılacak."),
                         QMessageBox::Ok);
    if (!launcher::restart_program()) {
        LOG_ERROR(QStringLiteral("Could not start the program again after the restore"));
        prompts::critical(this, QStringLiteral("Hata"),
                          QStringLiteral("Uygulama yeniden başlatılamadı. Lütfen uygulamayı yeniden açın."));
    }
    // The restored database takes effect in the new process: this one closes without the close
    // question and without the automatic backup, which would archive the database just restored.
    if (auto* main_window = qobject_cast<MainWindow*>(window())) main_window->close_without_confirmation();
    launcher::quit_application();
}

// ---- automatic backup on exit --------------------------------------------------------------------

void SettingsPage::_load_auto_backup_setting() {
    try {
        _db_session->get_session([&](db::Session& s) {
            const std::optional<db::models::Setting> row = s.get_setting(AUTO_BACKUP_KEY);
            const QSignalBlocker blocker(_auto_backup_check);
            _auto_backup_check->setChecked(row && row->value == std::optional<QString>(QStringLiteral("true")));
        });
    } catch (...) {
    }
}

void SettingsPage::_on_auto_backup_changed(int state) {
    if (!_is_admin()) return;
    const QString value = state != 0 ? QStringLiteral("true") : QStringLiteral("false");
    try {
        _db_session->get_session([&](db::Session& s) { s.set_setting(AUTO_BACKUP_KEY, value); });
    } catch (...) {
        const QString reason = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("Automatic backup setting could not be stored: ") + reason);
        // The box shows what is stored, never a choice that was lost.
        {
            const QSignalBlocker blocker(_auto_backup_check);
            _auto_backup_check->setChecked(state == 0);
        }
        prompts::warning(this, QStringLiteral("Uyarı"),
                         QStringLiteral("Otomatik yedekleme ayarı kaydedilemedi:\n") + reason);
    }
}

// ---- barcode settings ----------------------------------------------------------------------------

QWidget* SettingsPage::_create_barcode_settings_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);

    auto* barcode_group = new QGroupBox(QStringLiteral("Barkod Üretim Ayarları"));
    auto* barcode_form = new QFormLayout(barcode_group);
    _barcode_prefix = tag_member(new QLineEdit(), "_barcode_prefix");
    _barcode_prefix->setMaxLength(10);
    _barcode_prefix->setPlaceholderText(QStringLiteral("Örn: VRN"));
    _barcode_length = tag_member(new QSpinBox(), "_barcode_length");
    _barcode_length->setRange(6, 20);
    _barcode_length->setValue(12);
    _barcode_include_date = tag_member(new QCheckBox(QStringLiteral("Tarih bilgisi ekle (YYMMDD)")), "_barcode_include_date");
    _barcode_include_date->setChecked(true);
    _barcode_preview = tag_member(plain_label(QString()), "_barcode_preview");
    _barcode_preview->setStyleSheet(QStringLiteral(
        "font-family: Consolas; font-size: 14pt; font-weight: bold; padding: 10px; background-color: #f8f9fa; "
        "border: 1px solid #dcdde1; border-radius: 4px;"));
    auto* save_btn = tag_member(new QPushButton(QStringLiteral("Kaydet")), "_barcode_save_btn");
    save_btn->setMaximumWidth(150);
    save_btn->setMinimumHeight(38);
    barcode_form->addRow(QStringLiteral("Önek (Prefix):"), _barcode_prefix);
    barcode_form->addRow(QStringLiteral("Toplam Uzunluk:"), _barcode_length);
    barcode_form->addRow(QString(), _barcode_include_date);
    barcode_form->addRow(QStringLiteral("Önizleme:"), _barcode_preview);
    barcode_form->addRow(QString(), save_btn);
    layout->addWidget(barcode_group);

    auto* label_group = new QGroupBox(QStringLiteral("Etiket Varsayılan Ayarları"));
    auto* label_form = new QFormLayout(label_group);
    _default_label_template = tag_member(new QComboBox(), "_default_label_template");
    for (const auto& [key, tmpl] : services::LABEL_TEMPLATES)
        _default_label_template->addItem(tmpl.name + QStringLiteral(" — ") + tmpl.description, key);
    _default_barcode_type = tag_member(new QComboBox(), "_default_barcode_type");
    _default_barcode_type->addItem(QStringLiteral("Code128 (Çizgili)"), services::BARCODE_TYPE_CODE128);
    _default_barcode_type->addItem(QStringLiteral("QR Kod (Kare)"), services::BARCODE_TYPE_QRCODE);
    label_form->addRow(QStringLiteral("Varsayılan Etiket Şablonu:"), _default_label_template);
    label_form->addRow(QStringLiteral("Varsayılan Barkod Tipi:"), _default_barcode_type);
    layout->addWidget(label_group);
    layout->addStretch();

    _load_barcode_settings();

    connect(_barcode_prefix, &QLineEdit::textChanged, this, [this] { _update_barcode_preview(); });
    connect(_barcode_length, &QSpinBox::valueChanged, this, [this] { _update_barcode_preview(); });
    connect(_barcode_include_date, &QCheckBox::stateChanged, this, [this] { _update_barcode_preview(); });
    connect(save_btn, &QPushButton::clicked, this, [this] { _save_barcode_settings(); });

    _update_barcode_preview();
    return tab;
}

void SettingsPage::_load_barcode_settings() {
    try {
        _db_session->get_session([&](db::Session& s) {
            const auto prefix = s.get_setting(BARCODE_PREFIX_KEY);
            const auto length = s.get_setting(BARCODE_LENGTH_KEY);
            const auto include_date = s.get_setting(BARCODE_INCLUDE_DATE_KEY);
            _barcode_prefix->setText(prefix ? prefix->value.value_or(QString()) : DEFAULT_PREFIX);
            if (length) {
                const std::int64_t number = parse_whole_number(length->value);
                _barcode_length->setValue(static_cast<int>(std::clamp<std::int64_t>(
                    number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
            }
            if (include_date)
                _barcode_include_date->setChecked(include_date->value == std::optional<QString>(QStringLiteral("true")));
        });
    } catch (...) {
        _barcode_prefix->setText(DEFAULT_PREFIX);
    }
}

void SettingsPage::_update_barcode_preview() {
    QString prefix = _barcode_prefix->text().trimmed();
    if (prefix.isEmpty()) prefix = DEFAULT_PREFIX;
    _barcode_preview->setText(services::BarcodeService::generate_unique_barcode(prefix, _barcode_length->value(),
                                                                                _barcode_include_date->isChecked()));
}

void SettingsPage::_save_barcode_settings() {
    QString prefix = _barcode_prefix->text().trimmed();
    if (prefix.isEmpty()) prefix = DEFAULT_PREFIX;
    // A prefix that gives barcodes the barcode rule refuses (blanks, Turkish letters, signs) would be
    // stored and only fail later, when a label is printed: it is refused here with that rule's words.
    // Both the prefix as a whole (a short length cuts it in the sample) and the sample are checked.
    auto refused = utils::validate_barcode(prefix.toUpper().leftJustified(6, QLatin1Char('0')));
    if (!refused)
        refused = utils::validate_barcode(services::BarcodeService::generate_unique_barcode(
            prefix, _barcode_length->value(), _barcode_include_date->isChecked()));
    if (refused) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Önek kullanılamaz: ") + *refused);
        _barcode_prefix->setFocus();
        return;
    }
    try {
        const QString length = QString::number(_barcode_length->value());
        const QString include_date = _barcode_include_date->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        _db_session->get_session([&](db::Session& s) {
            s.set_setting(BARCODE_PREFIX_KEY, prefix);
            s.set_setting(BARCODE_LENGTH_KEY, length);
            s.set_setting(BARCODE_INCLUDE_DATE_KEY, include_date);
        });
    } catch (...) {
        prompts::critical(this, QStringLiteral("Hata"),
                          QStringLiteral("Ayarlar kaydedilemedi:\n") + error_text(std::current_exception()));
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Barkod ayarları kaydedildi."));
}

// ---- own account ---------------------------------------------------------------------------------

QWidget* SettingsPage::_create_user_settings_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);

    auto* info_group = new QGroupBox(QStringLiteral("Oturum Bilgisi"));
    auto* info_form = new QFormLayout(info_group);
    info_form->addRow(QStringLiteral("Kullanıcı Adı:"), new QLabel(bold(_current_user.username)));
    info_form->addRow(QStringLiteral("Ad Soyad:"), new QLabel(bold(_current_user.full_name)));
    info_form->addRow(QStringLiteral("Rol:"), new QLabel(bold(_current_user.role)));
    info_form->addRow(QStringLiteral("Son Giriş:"),
                      plain_label(_current_user.last_login
                                      ? _current_user.last_login->strftime(QStringLiteral("%d.%m.%Y %H:%M"))
                                      : QStringLiteral("-")));
    layout->addWidget(info_group);

    auto* password_group = new QGroupBox(QStringLiteral("Şifre Değiştir"));
    auto* password_form = new QFormLayout(password_group);
    auto password_field = [](const char* member, const QString& placeholder) {
        auto* edit = tag_member(new QLineEdit(), member);
        edit->setEchoMode(QLineEdit::Password);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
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

    layout->addStretch();
    return tab;
}

void SettingsPage::_on_change_password() {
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
    if (const auto weak = utils::validate_new_password(new_password)) {
        prompts::warning(this, QStringLiteral("Uyarı"), *weak);
        return;
    }
    bool wrong_password = false;
    try {
        _db_session->get_session([&](db::Session& s) {
            core::AuthService auth(s);
            db::models::User user;
            try {
                user = auth.authenticate(_current_user.username, current);
            } catch (const core::InvalidCredentialsError&) {
                // The service has committed the failed attempt already.
                wrong_password = true;
                return;
            }
            auth.change_password(user, current, new_password);
        });
    } catch (...) {
        prompts::critical(this, QStringLiteral("Hata"),
                          QStringLiteral("Şifre değiştirilemedi:\n") + error_text(std::current_exception()));
        return;
    }
    if (wrong_password) {
        prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Mevcut şifre yanlış."));
        return;
    }
    _current_password->clear();
    _new_password->clear();
    _confirm_password->clear();
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Şifreniz değiştirildi."));
}

}  // namespace varnolek::ui::pages
