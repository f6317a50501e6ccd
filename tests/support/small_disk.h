// A disk that runs full, for the writers' tests: a small file system of a test's own (tmpfs), to
// fill a disk without filling the machine's, and a limit on the size of the files this process
// writes, which needs no rights at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

// While it lives, no file this process writes grows past `bytes` (RLIMIT_FSIZE): a write beyond
// fails as on a full disk (EFBIG), with SIGXFSZ ignored so that the process goes on. Every file
// counts, the test's own too: keep the scope to the one step under test. active() is false where
// the limit cannot be set (Windows).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    quint64 previous_ = 0;
    void (*previous_handler_)(int) = nullptr;
};

// The two ways a test makes a disk refuse a file: the size limit of written files (anywhere, no
// rights needed), or a small disk filled up (root only).
enum class FullDisk { SizeLimit, SmallDisk };
void PrintTo(FullDisk way, std::ostream* os);
// A table row's name: "size_limit_new_file", "small_disk_over_older_file" …
std::string full_disk_case(FullDisk way, bool existing);

// A file that is about to be written on a disk that refuses it, and what must still be there after:
//   FullTarget target(FullDisk::SmallDisk, "rapor.xlsx", /*existing=*/true);
//   if (!target.usable()) GTEST_SKIP() << target.skip_reason();
//   {
//       const auto refusing = target.refuse();   // from here on the disk takes nothing more
//       ... the save, with target.path() chosen in its file dialog ...
//   }
//   target.expect_kept();
class FullTarget {
public:
    FullTarget(FullDisk way, const QString& file_name, bool existing);
    ~FullTarget();
    FullTarget(const FullTarget&) = delete;
    FullTarget& operator=(const FullTarget&) = delete;

    bool usable() const;
    const char* skip_reason() const;
    const QString& path() const { return path_; }
    FullDisk way() const { return way_; }

    // The disk refuses every byte for as long as the returned object lives (the size limit), or
    // for good (the small disk, filled up; its folder takes new empty files still).
    std::shared_ptr<void> refuse();
    // Adds a gtest failure unless the target is as it was: the older file byte for byte, or no file,
    // and nothing else in its folder (no temporary or cut file).
    void expect_kept() const;
    // The reason a message must give: the full disk's sentence, where the disk is really full.
    bool disk_full_named(const QString& message) const;

private:
    FullDisk way_;
    std::unique_ptr<SmallDisk> disk_;
    QTemporaryDir dir_;
    QString folder_;
    QString path_;
    std::optional<QByteArray> old_;
};

}  // namespace varnolek::testing
