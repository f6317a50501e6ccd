// One running program per data folder: a lock file inside it that a second start cannot take.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QLockFile;

namespace varnolek::platform {

// The lock file's name inside the data folder.
inline constexpr const char* INSTANCE_LOCK_FILE = "varnolek.lock";

// What an attempt to take the lock found. The lock logs nothing itself: start-up reports it.
struct LockOutcome {
    enum class State {
        Taken,          // the lock is ours
        Running,        // a program on this computer holds it
        OtherComputer,  // written by a program on another computer (a copied data folder, a renamed PC)
        Unavailable,    // no lock file can be made here (no permission): the start goes on without one
    };
    State state = State::Taken;
    // Running and OtherComputer: what the lock file says of its holder, and when it was written.
    QString host;
    qint64 pid = 0;
    QDateTime written;
    // Taken: what lay in the lock file's place and was replaced, since it could not be read as a
    // lock ("an empty file", "an unreadable file", "a folder"); empty when nothing was replaced.
    QString replaced;
};

// Held for the lifetime of the object. Two programs on one data folder would each keep handles to
// the database, and a restore in one would silently orphan the other's later writes.
class InstanceLock {
public:
    explicit InstanceLock(const QString& data_dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, waiting up to `wait_ms` milliseconds for a running holder to end (only the
    // restart after a restore waits: its predecessor is still closing). A lock of a program that no
    // longer runs on this computer is taken over, and so is a lock file that cannot be read as a
    // lock: empty, garbage, or a folder of that name.
    LockOutcome acquire(int wait_ms = 0);

    // Takes over a lock written on another computer, once the user has agreed.
    LockOutcome take_over();

    QString file_path() const { return _path; }

private:
    LockOutcome attempt(int wait_ms, const QString& replaced);

    QString _path;
    std::unique_ptr<QLockFile> _lock;
};

}  // namespace varnolek::platform
