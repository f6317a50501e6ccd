// A small file system of a test's own (tmpfs), to fill a disk without filling the machine's.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace varnolek::testing {

// Mounted for the object's lifetime where the test may mount (root with the right to mount, on
// Linux); mounted() says whether it is, so that a test can skip itself.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    qint64 free_bytes() const;
    // Fills the disk with a file of its own until about `free` bytes are left (never more); a later
    // call starts again from the disk without that file.
    void leave_free(qint64 free);

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace varnolek::testing
