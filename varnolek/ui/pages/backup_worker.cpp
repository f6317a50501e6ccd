/*
 * Does the slow backup work away from the interface thread and turns its outcomes, exceptions
 * included, into signals. BackupWorker picks one job from its operation text, announces it through
 * progress and closes with finished. BackupListWorker walks the archive paths, hands over the
 * entries one by one as they are read, and looks at the stop flag before and after a read.
 */
#include "varnolek/ui/pages/backup_worker.h"

#include "varnolek/ui/slot_guard.h"

#include <QDir>

#include <stdexcept>

namespace varnolek::ui::pages {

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
            // The path is shown to the user as the system writes it.
            Q_EMIT finished(true, QStringLiteral("Yedek oluşturuldu:\n") + QDir::toNativeSeparators(path));
        } else {
            Q_EMIT progress(QStringLiteral("Yedek geri yükleniyor..."));
            // A null engine is a caller's mistake, so it goes to the general catch and gets the
            // unexpected-error prefix. A missing path is a BackupError, whose message reaches the
            // user unchanged.
            if (!_engine) throw std::logic_error("restore without the database engine");
            if (!_backup_path) throw core::BackupError(QStringLiteral("Yedek dosyası bulunamadı."));
            _backup_service.restore_backup(*_backup_path, *_engine);
            Q_EMIT finished(true, QStringLiteral("Geri yükleme tamamlandı.\n\n"
                                                 "Değişikliklerin etkili olması için uygulamayı yeniden başlatın."));
        }
    } catch (const core::BackupError& e) {
        Q_EMIT finished(false, e.message());
    } catch (...) {
        // Nothing may leave run(), since an exception that escapes a thread ends the program.
        Q_EMIT finished(false, QStringLiteral("Beklenmeyen hata: ") + error_text(std::current_exception()));
    }
}

BackupListWorker::BackupListWorker(core::BackupService& backup_service)
    : QThread(nullptr), _backup_service(backup_service) {}

void BackupListWorker::run() {
    try {
        const QStringList paths = _backup_service.archives_newest_first();
        // One archive at a time: each check copies its database to disk, and checking several at
        // once would only share the same disk.
        for (int i = 0; i < paths.size() && !_stopped; ++i) {
            const core::BackupInfo backup = _backup_service.list_entry(paths[i]);
            // A stop can arrive during the slow read above, so the flag is looked at again before
            // the entry is handed over.
            if (_stopped) break;
            // The position is counted from one: three archives are reported as 1 of 3, 2 of 3 and
            // 3 of 3.
            Q_EMIT listed(backup, i + 1, int(paths.size()));
        }
        if (!_stopped) Q_EMIT listing_done();
    } catch (...) {
        Q_EMIT listing_failed(error_text(std::current_exception()));
    }
}

}  // namespace varnolek::ui::pages
