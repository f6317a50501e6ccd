// The settings page's backup and restore job: one archive written or put back on a thread of its own.
#pragma once

#include "varnolek/core/backup.h"

#include <QString>
#include <QThread>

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

}  // namespace varnolek::ui::pages
