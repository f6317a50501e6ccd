#include "varnolek/platform/instance_lock.h"

#include "varnolek/utils/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace varnolek::platform {

InstanceLock::InstanceLock(const QString& data_dir)
    : _path(QDir(data_dir).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE))), _lock(std::make_unique<QLockFile>(_path)) {
    // A running program holds the lock for days: only a lock whose process is gone counts as stale,
    // never one that is merely old.
    _lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::acquire(int wait_ms) {
    QDir().mkpath(QFileInfo(_path).path());
    if (_lock->tryLock(wait_ms)) return true;
    switch (_lock->error()) {
        case QLockFile::LockFailedError: {
            qint64 pid = 0;
            QString host;
            QString app;
            _lock->getLockInfo(&pid, &host, &app);
            LOG_WARNING(QStringLiteral("Data folder is in use by another running program (pid %1): ").arg(pid) + _path);
            return false;
        }
        case QLockFile::PermissionError:
            LOG_WARNING(QStringLiteral("Instance lock cannot be created (no permission): ") + _path);
            return true;
        default:
            LOG_WARNING(QStringLiteral("Instance lock cannot be created: ") + _path);
            return true;
    }
}

}  // namespace varnolek::platform
