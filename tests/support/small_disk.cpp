/*
 * Makes writing fail for lack of room, so that a test can check what a failed save leaves behind.
 * FullTarget uses one of two means: a tmpfs mounted over a temporary folder and stuffed with a
 * filler file, or a lowered RLIMIT_FSIZE for the whole process. Its constructor lays down the
 * folder and the older file while writing still works; then come usable(), refuse(), the save and
 * expect_kept(), in that order.
 */
#include "tests/support/small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mount.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace varnolek::testing {

SmallDisk::SmallDisk(qint64 bytes) {
#ifdef __linux__
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // Without the right to mount, the call fails and mounted_ stays false; path() is then an
    // ordinary folder on the machine's disk, so leave_free() must not be called.
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
#else
    (void)bytes;
#endif
}

SmallDisk::~SmallDisk() {
#ifdef __linux__
    // Runs before dir_ is destroyed, so the folder is no longer a mount point when QTemporaryDir
    // removes it; MNT_DETACH lets this succeed while a file there is still open.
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
    // One measurement sets the number of pages: with 16384 bytes available and 5000 to leave, left
    // runs 11384, 7288, 3192, so three pages go in and 4096 bytes remain.
    for (qint64 left = free_bytes() - free; left > 0; left -= page)
        if (filler.write(block) != page) return;
    filler.flush();
    // Makes up what the first count missed, flushing page by page so that free_bytes() sees each
    // one.
    while (free_bytes() > free)
        if (filler.write(block) != page || !filler.flush()) return;
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    previous_ = limit.rlim_cur;
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) std::signal(SIGXFSZ, previous_handler_);
#else
    (void)bytes;
#endif
}

FileSizeLimit::~FileSizeLimit() {
#ifndef _WIN32
    if (!active_) return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit was lowered; the hard one stayed, so a process without special rights
    // may raise it back.
    limit.rlim_cur = rlim_t(previous_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler_);
#endif
}

void PrintTo(FullDisk way, std::ostream* os) { *os << (way == FullDisk::SizeLimit ? "size_limit" : "small_disk"); }

std::string full_disk_case(FullDisk way, bool existing) {
    return std::string(way == FullDisk::SizeLimit ? "size_limit" : "small_disk") +
           (existing ? "_over_older_file" : "_new_file");
}

namespace {

// An older file of the size of a small report, made of bytes that no writer produces.
QByteArray older_file() {
    QByteArray bytes(9236, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char('A' + (i * 7) % 26);
    return bytes;
}

QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

FullTarget::FullTarget(FullDisk way, const QString& file_name, bool existing) : way_(way) {
    if (way == FullDisk::SmallDisk) {
        disk_ = std::make_unique<SmallDisk>(4 << 20);
        if (!disk_->mounted()) return;
        // The subfolder keeps the filler, which lies in the disk's root, out of the entries
        // expect_kept() compares.
        folder_ = QDir(disk_->path()).filePath(QStringLiteral("Belgeler"));
    } else {
        folder_ = QDir(dir_.path()).filePath(QStringLiteral("Belgeler"));
    }
    QDir().mkpath(folder_);
    path_ = QDir(folder_).filePath(file_name);
    if (existing) {
        old_ = older_file();
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(*old_) != old_->size() || !file.flush())
            ADD_FAILURE() << "the older file could not be made";
    }
}

FullTarget::~FullTarget() = default;

bool FullTarget::usable() const {
#ifdef _WIN32
    return false;
#else
    return way_ == FullDisk::SizeLimit || (disk_ && disk_->mounted());
#endif
}

const char* FullTarget::skip_reason() const {
    return way_ == FullDisk::SizeLimit ? "the size of written files cannot be limited here"
                                       : "no small disk can be mounted here (needs root)";
}

// The size limit is lifted when the last copy of the returned pointer goes, so the caller must
// hold it through the save. The null pointer for the small disk is no failure: that disk stays
// full without it.
std::shared_ptr<void> FullTarget::refuse() {
    if (way_ == FullDisk::SmallDisk) {
        disk_->leave_free(0);
        return nullptr;
    }
    auto limit = std::make_shared<FileSizeLimit>(1);
    if (!limit->active()) ADD_FAILURE() << "the size of written files could not be limited";
    return limit;
}

void FullTarget::expect_kept() const {
    if (old_) {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the older file is gone";
        EXPECT_TRUE(file.readAll() == *old_) << "the older file changed";
    }
    const QStringList expected = old_ ? QStringList{QFileInfo(path_).fileName()} : QStringList{};
    EXPECT_EQ(folder_entries(folder_), expected) << "a file other than the older one is left";
}

bool FullTarget::disk_full_named(const QString& message) const {
    // Under the size limit the disk itself still has room, so any message passes.
    return way_ == FullDisk::SizeLimit || message.contains(QStringLiteral("Diskte yeterli boş alan yok."));
}

}  // namespace varnolek::testing
