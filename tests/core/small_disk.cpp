#include "tests/core/small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace varnolek::testing {

SmallDisk::SmallDisk(qint64 bytes) {
#ifdef __linux__
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
#else
    (void)bytes;
#endif
}

SmallDisk::~SmallDisk() {
#ifdef __linux__
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
}

qint64 SmallDisk::free_bytes() const { return QStorageInfo(dir_.path()).bytesAvailable(); }

void SmallDisk::leave_free(qint64 free) {
    // The disk counts whole pages: the filler grows page by page until no more than `free` is left.
    constexpr qint64 page = 4096;
    QFile filler(QDir(dir_.path()).filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;  // an earlier filling is undone first
    filler.flush();
    const QByteArray block(page, 'f');
    for (qint64 left = free_bytes() - free; left > 0; left -= page)
        if (filler.write(block) != page) return;
    filler.flush();
    while (free_bytes() > free)
        if (filler.write(block) != page || !filler.flush()) return;
}

}  // namespace varnolek::testing
