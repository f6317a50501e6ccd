// The settings page's backup operations: creating an archive and putting one back, each on a worker thread.
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/db/session.h"
#include "varnolek/ui/launcher.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/utils/logger.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

namespace varnolek::ui::pages {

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

}  // namespace varnolek::ui::pages
