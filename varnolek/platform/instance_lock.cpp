#include "varnolek/platform/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

namespace varnolek::platform {

namespace {

// A name beside `path` that nothing holds yet.
QString free_name_beside(const QString& path) {
    for (int n = 1;; ++n) {
        const QString candidate = path + (n == 1 ? QStringLiteral(".old") : QStringLiteral(".old_%1").arg(n));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

}  // namespace

InstanceLock::InstanceLock(const QString& data_dir)
    : _path(QDir(data_dir).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE))), _lock(std::make_unique<QLockFile>(_path)) {
    // A running program holds the lock for days: only a lock whose process is gone counts as stale,
    // never one that is merely old.
    _lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

LockOutcome InstanceLock::acquire(int wait_ms) {
    QDir().mkpath(QFileInfo(_path).path());
    // What cannot be read as a lock would block every start for ever: no program could ever end it.
    QString replaced;
    const QFileInfo found(_path);
    if (found.isDir() && !found.isSymLink()) {
        // An empty folder goes; one with content is only moved aside, never deleted.
        if (QDir().rmdir(_path) || QDir().rename(_path, free_name_beside(_path))) replaced = QStringLiteral("a folder");
    } else if (found.isFile()) {
        qint64 pid = 0;
        QString host;
        QString app;
        // A program that has just made its lock file may not have written it yet.
        if (!_lock->getLockInfo(&pid, &host, &app)) QThread::msleep(100);
        // Removing fails while a running program holds the file.
        if (!_lock->getLockInfo(&pid, &host, &app) && _lock->removeStaleLockFile())
            replaced = found.size() == 0 ? QStringLiteral("an empty file") : QStringLiteral("an unreadable file");
    }
    return attempt(wait_ms, replaced);
}

LockOutcome InstanceLock::take_over() {
    _lock->removeStaleLockFile();
    return attempt(0, QString());
}

LockOutcome InstanceLock::attempt(int wait_ms, const QString& replaced) {
    LockOutcome outcome;
    if (_lock->tryLock(wait_ms)) {
        outcome.replaced = replaced;
        return outcome;
    }
    if (_lock->error() != QLockFile::LockFailedError) {
        outcome.state = LockOutcome::State::Unavailable;
        return outcome;
    }
    QString app;
    _lock->getLockInfo(&outcome.pid, &outcome.host, &app);
    outcome.written = QFileInfo(_path).lastModified();
    // Qt's own rule: a lock without a host name is this computer's.
    const bool here = outcome.host.isEmpty() || outcome.host == QSysInfo::machineHostName();
    outcome.state = here ? LockOutcome::State::Running : LockOutcome::State::OtherComputer;
    return outcome;
}

}  // namespace varnolek::platform
