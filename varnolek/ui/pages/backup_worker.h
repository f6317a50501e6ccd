// The settings page's jobs on threads of their own: one archive written or put back, and the list of archives.
#pragma once

#include "varnolek/core/backup.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

namespace varnolek::db {
class Engine;
}  // namespace varnolek::db

namespace varnolek::ui::pages {

// Runs one backup ("create") or one restore ("restore") on a thread of its own and reports the
// outcome once through `finished`. It touches no widget; its owner keeps it until the thread has
// ended. Any other operation text runs nothing and emits nothing.
class BackupWorker : public QThread {
    Q_OBJECT

public:
    // A restore needs `engine`, the program's engine on the live database, closed by the caller
    // (db::Engine::close_all) before the worker starts.
    BackupWorker(core::BackupService& backup_service, QString operation,
                 std::optional<QString> backup_path = std::nullopt, QString description = QString(),
                 const db::Engine* engine = nullptr);

Q_SIGNALS:
    // Takes the place of QThread's own end-of-run notification for the worker's users.
    void finished(bool success, const QString& message);
    void progress(const QString& message);

protected:
    void run() override;

private:
    core::BackupService& _backup_service;
    const QString _operation;
    const std::optional<QString> _backup_path;
    const QString _description;
    const db::Engine* const _engine;
};

// Lists the archives of the backups folder on a thread of its own, newest first, and hands over each
// one through `listed` as soon as it is judged (reading and checking an archive takes a while), then
// says `listing_done`, or `listing_failed` when the folder cannot be listed. It touches no widget;
// its owner keeps it until the thread has ended.
class BackupListWorker : public QThread {
    Q_OBJECT

public:
    explicit BackupListWorker(core::BackupService& backup_service);

    // Ends the listing after the archive in hand; nothing more is handed over.
    void stop() { _stopped = true; }

Q_SIGNALS:
    // The `done`th of `count` archives.
    void listed(const varnolek::core::BackupInfo& backup, int done, int count);
    void listing_done();
    void listing_failed(const QString& reason);

protected:
    void run() override;

private:
    core::BackupService& _backup_service;
    std::atomic_bool _stopped{false};
};

}  // namespace varnolek::ui::pages
