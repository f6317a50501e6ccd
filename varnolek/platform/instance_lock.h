// One running program per data folder: a lock file inside it that a second start cannot take.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace varnolek::platform {

// The lock file's name inside the data folder.
inline constexpr const char* INSTANCE_LOCK_FILE = "varnolek.lock";

// Held for the lifetime of the object. Two programs on one data folder would each keep handles to
// the database, and a restore in one would silently orphan the other's later writes.
class InstanceLock {
public:
    explicit InstanceLock(const QString& data_dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False only when another running program still holds the lock after `wait_ms` milliseconds
    // (a program restarting itself after a restore starts its successor just before it ends). A
    // lock left behind by a program that is no longer running is taken over. When no lock file can
    // be made at all (a folder without write permission), that is logged and the start goes on:
    // the database reports that folder.
    bool acquire(int wait_ms = 0);

    QString file_path() const { return _path; }

private:
    QString _path;
    std::unique_ptr<QLockFile> _lock;
};

}  // namespace varnolek::platform
