// The backup service's archive of the data folder: the database's snapshot, deflated on every core
// while it is taken, the photos and log files, and the manifest.
#include "varnolek/core/backup.h"

#include "varnolek/core/backup_archive.h"
#include "varnolek/core/parallel_deflate.h"
#include "varnolek/platform/move_retry.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>

namespace varnolek::core {

namespace fs = std::filesystem;
using namespace backup_archive;

namespace {

// ---- the snapshot, deflated while it is taken ------------------------------------------------------
// SQLite's backup writes the snapshot page by page, each page to its place, and when the copy
// completes it changes only the database header on the first page. So every byte from
// SNAPSHOT_HEAD on is final once its page is written, and the deflate of the snapshot runs while
// the copy goes on; the head is deflated, and the whole file hashed, once the copy is complete.
constexpr qint64 SNAPSHOT_HEAD = 64 * 1024;        // the first page at SQLite's largest page size
constexpr qint64 SNAPSHOT_STEP = 1024 * 1024;      // bytes of pages copied between two flushes

// How far the copy has written the snapshot for good, shared by the copying and the reading thread.
class SnapshotProgress {
public:
    void advance(qint64 final_bytes) { update([&] { final_ = final_bytes; }); }
    void complete(qint64 size) {
        update([&] {
            final_ = size;
            complete_ = true;
        });
    }
    void fail() { update([&] { failed_ = true; }); }
    // The reader gave up: the copy stops after its current step.
    void abandon() { update([&] { abandoned_ = true; }); }
    bool abandoned() const {
        const std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // Waits until bytes at `offset` are final or the copy has ended. Returns how many bytes from
    // `offset` on can be read (0 at the snapshot's end), or -1 when the copy failed.
    qint64 wait_beyond(qint64 offset) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || complete_ || final_ > offset; });
        if (failed_) return -1;
        return std::max<qint64>(0, final_ - offset);
    }

private:
    template <typename Change>
    void update(Change&& change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    qint64 final_ = 0;
    bool complete_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
};

// The snapshot from SNAPSHOT_HEAD to its end, each read waiting until the copy has made its bytes
// final.
class GrowingSnapshot : public QIODevice {
public:
    GrowingSnapshot(const QString& path, SnapshotProgress& progress) : file_(path), progress_(progress) {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    QString path() const { return file_.fileName(); }
    bool read_failed() const { return read_failed_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 ready = progress_.wait_beyond(position_);
        if (ready < 0) {
            setErrorString(QStringLiteral("the database copy failed"));
            return -1;
        }
        if (ready == 0 || max == 0) return 0;
        if (!file_.isOpen() && !(file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file_.seek(position_)))
            return failed_read();
        const qint64 n = file_.read(data, std::min(max, ready));
        if (n <= 0) return failed_read();  // bytes the copy has written cannot be missing
        position_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 failed_read() {
        read_failed_ = true;
        setErrorString(file_.errorString());
        return -1;
    }

    QFile file_;
    SnapshotProgress& progress_;
    qint64 position_ = SNAPSHOT_HEAD;
    bool read_failed_ = false;
};

// The whole database as one consistent SQLite file at `snapshot_path`, `progress` told after every
// step how far the file is final. Returns false when the reader abandoned the copy before its end.
bool take_snapshot(const QString& db_path, const QString& snapshot_path, SnapshotProgress& progress) {
    // Read through SQLite's backup interface from a connection of our own, so every committed
    // transaction is in it, also one still only in the write-ahead log.
    SQLite::Database source(db_path.toUtf8().toStdString(), SQLite::OPEN_READWRITE, 5000);
    SQLite::Database target(snapshot_path.toUtf8().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A working file, deleted afterwards, needs no journal and no flush to the disk; without a
    // journal SQLite writes each page straight to its place in the file.
    target.exec("PRAGMA journal_mode=OFF");
    target.exec("PRAGMA synchronous=OFF");
    try {
        // All steps copy from one read transaction: one consistent state of the database, as if the
        // pages were copied in a single step.
        source.exec("BEGIN");
        source.execAndGet("SELECT count(*) FROM sqlite_master");
        const qint64 page_size = source.execAndGet("PRAGMA page_size").getInt64();
        const int step_pages = int(std::max<qint64>(1, SNAPSHOT_STEP / page_size));
        SQLite::Backup backup(target, source);
        for (int copied = 0;;) {
            if (progress.abandoned()) return false;
            const int rc = backup.executeStep(step_pages);
            if (rc == SQLITE_DONE) break;
            const int now_copied = backup.getTotalPageCount() - backup.getRemainingPageCount();
            if (rc != SQLITE_OK || now_copied < copied)
                fail(QStringLiteral("the database copy did not complete"), QStringLiteral("veritabanının kopyası alınamadı."));
            copied = now_copied;
            // The copied pages go from SQLite's cache into the file, where they stay as they are.
            if (const int flushed = sqlite3_db_cacheflush(target.getHandle()); flushed != SQLITE_OK)
                throw SQLite::Exception(sqlite3_errstr(flushed), flushed);
            progress.advance(qint64(copied) * page_size);
        }
        return true;
    } catch (const SQLite::Exception& e) {
        // A full disk can also reach SQLite as an input/output error (its shared memory, its journal).
        for (const SQLite::Database* db : {&target, &source})
            if (no_space_left(sqlite3_system_errno(db->getHandle())))
                fail(QString::fromUtf8(e.what()), QString::fromUtf8(utils::DISK_FULL));
        throw;
    }
}

// The snapshot with what the archive needs of it once it is complete.
struct Snapshot {
    qint64 size = 0;
    QString digest;
    QByteArray head_stream;  // the raw deflate stream of its first SNAPSHOT_HEAD bytes
    DeflateResult head;
};

// Takes the snapshot, then deflates its head and hashes it. Empty when the reader abandoned it.
std::optional<Snapshot> snapshot_database(const QString& db_path, const QString& snapshot_path,
                                          SnapshotProgress& progress) {
    Snapshot snapshot;
    try {
        if (!take_snapshot(db_path, snapshot_path, progress)) return std::nullopt;
        snapshot.size = QFileInfo(snapshot_path).size();
    } catch (...) {
        progress.fail();
        throw;
    }
    progress.complete(snapshot.size);
    QFile file(snapshot_path);
    if (!file.open(QIODevice::ReadOnly))
        fail_read(QStringLiteral("cannot read %1: %2").arg(snapshot_path, file.errorString()), snapshot_path);
    const QByteArray head = file.read(SNAPSHOT_HEAD);
    if (head.size() != std::min(snapshot.size, SNAPSHOT_HEAD))
        fail_read(QStringLiteral("cannot read %1: %2").arg(snapshot_path, file.errorString()), snapshot_path);
    file.close();
    snapshot.head = deflate_head(head, snapshot.head_stream);
    snapshot.digest = BackupService::_calculate_hash(snapshot_path);
    return snapshot;
}

// The raw deflate stream of the snapshot after its head at `target`, made on every core while the
// copy goes on. `expected` is about the size the snapshot will have.
DeflateResult deflate_snapshot(GrowingSnapshot& in, const QString& target, qint64 expected) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail_write(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()), target, expected,
                   out.errorString());
    DeflateResult deflated;
    try {
        deflated = parallel_deflate(in, out);
        if (!out.flush()) throw std::runtime_error("cannot write: " + out.errorString().toStdString());
    } catch (const std::runtime_error& e) {
        const QString english = QStringLiteral("cannot deflate %1 into %2: %3").arg(in.path(), target, platform::exception_text(e));
        if (in.read_failed()) fail_read(english, in.path());
        // A write cut short by a full disk sets no error on the file.
        const qint64 available = QStorageInfo(QFileInfo(target).absolutePath()).bytesAvailable();
        if (out.error() != QFileDevice::NoError || (available >= 0 && available < expected))
            fail_write(english, target, expected, out.errorString());
        fail(english, QStringLiteral("veritabanının kopyası sıkıştırılamadı."));
    }
    out.close();
    if (out.error() != QFileDevice::NoError)
        fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, expected,
                   out.errorString());
    return deflated;
}

// The archive at `archive_path`: the snapshot as the member "varnolek.db" from its deflated form
// (the head's stream, then the rest's at `stream_path`), the photos, the log files when asked, and
// the manifest last (its "files" completed here).
void write_archive(const QString& archive_path, const QString& snapshot_path, const Snapshot& snapshot,
                   const QString& stream_path, const DeflateResult& deflated, const QDir& data, bool include_logs,
                   ordered_json& manifest) {
    ZipWriter zip(archive_path);
    // The member carries the snapshot file's time, as a member copied from a file does.
    zip.add_deflated(snapshot.head_stream, stream_path, QString::fromLatin1(DB_MEMBER), deflated,
                     std::time_t(QFileInfo(snapshot_path).lastModified().toSecsSinceEpoch()));
    LOG_DEBUG(QStringLiteral("Added database to backup: ") + data.filePath(QString::fromLatin1(DB_MEMBER)));

    const QString photos_dir = data.filePath(QStringLiteral("photos"));
    if (QFileInfo(photos_dir).isDir()) {
        int count = 0;
        const auto entries = QDir(photos_dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            if (!entry.isFile()) continue;
            zip.add_file(entry.filePath(), QStringLiteral("photos/") + entry.fileName());
            ++count;
        }
        manifest["files"].push_back(ordered_json{{"name", "photos"}, {"type", "directory"}, {"count", count}});
        LOG_DEBUG(QStringLiteral("Added %1 photos to backup").arg(count));
    }

    if (include_logs) {
        const QString logs_dir = data.filePath(QStringLiteral("logs"));
        if (QFileInfo(logs_dir).isDir()) {
            int count = 0;
            const auto entries = QDir(logs_dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
            for (const QFileInfo& entry : entries) {
                if (!entry.fileName().endsWith(QStringLiteral(".log"), Qt::CaseInsensitive)) continue;
                zip.add_file(entry.filePath(), QStringLiteral("logs/") + entry.fileName());
                ++count;
            }
            manifest["files"].push_back(ordered_json{{"name", "logs"}, {"type", "directory"}, {"count", count}});
            LOG_DEBUG(QStringLiteral("Added %1 log files to backup").arg(count));
        }
    }

    zip.add_bytes(QString::fromLatin1(BackupService::MANIFEST_FILE), manifest_bytes(manifest));
    zip.close();
}

}  // namespace

BackupService::BackupService(const AppConfig& config)
    : _config(config), _data_dir(config.data_dir), _backup_dir(QDir(config.data_dir).filePath(QStringLiteral("backups"))) {
    fs::create_directories(to_fs(_backup_dir));
}

QString BackupService::_get_app_version() {
    const QString v = QString::fromUtf8(varnolek::version);
    return v.isEmpty() ? QStringLiteral("unknown") : v;
}

QString BackupService::_format_size(std::int64_t size) {
    double value = double(size);
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        if (value < 1024.0) return QString::fromStdString(fmt::format("{:.1f} {}", value, unit));
        value /= 1024.0;
    }
    return QString::fromStdString(fmt::format("{:.1f} TB", value));
}

QString BackupService::create_backup(const QString& description, bool include_logs) {
    const QDir data(_data_dir);
    const QString db_path = data.filePath(QString::fromLatin1(DB_MEMBER));
    // Everything is written under working names in a folder of its own; only the finished archive
    // is renamed into the backups folder, so an interrupted backup leaves nothing in the list.
    QString snapshot_path;
    QString stream_path;
    QString partial_path;
    auto clean_up = [&] {
        if (!partial_path.isEmpty()) QFile::remove(partial_path);
        if (!stream_path.isEmpty()) QFile::remove(stream_path);
        if (!snapshot_path.isEmpty()) {
            QFile::remove(snapshot_path);
            QFile::remove(snapshot_path + QStringLiteral("-journal"));
        }
        // The working folder goes with its last file; one another backup still uses stays.
        const QString working = working_dir_of(_backup_dir);
        if (QDir(working).isEmpty(EVERY_ENTRY)) QDir().rmdir(working);
    };
    try {
        utils::LocalDateTime started = utils::now();
        auto name_at = [](const utils::LocalDateTime& t) {
            return QStringLiteral("varnolek_backup_%1.zip").arg(t.strftime(QStringLiteral("%Y%m%d_%H%M%S")));
        };
        QString name = name_at(started);
        LOG_INFO(QStringLiteral("Creating backup: ") + name);

        // Before anything opens it: opening a missing SQLite file would create an empty one.
        if (!QFileInfo(db_path).isFile()) throw BackupError(QStringLiteral("Veritabanı dosyası bulunamadı."));

        // An archive of the same second is never overwritten: this call waits for the next second.
        for (int attempt = 0; QFileInfo::exists(QDir(_backup_dir).filePath(name)); ++attempt) {
            if (attempt >= 10)
                fail(QStringLiteral("no free archive name after %1").arg(name),
                     QStringLiteral("yedek dosyası için boş bir ad bulunamadı."));
            LOG_DEBUG(QStringLiteral("Backup name taken, waiting for the next second: ") + name);
            const auto whole_second = utils::LocalDateTime::from_epoch_microseconds(
                started.epoch_microseconds() - started.microsecond());
            const auto next_second = whole_second + std::chrono::seconds(1);
            QThread::usleep((unsigned long)std::max<std::int64_t>(0, (next_second - started).count()));
            started = std::max(utils::now(), next_second);
            name = name_at(started);
        }

        ordered_json manifest = ordered_json::object();
        manifest["version"] = BACKUP_VERSION;
        manifest["created_at"] = utils::now().isoformat().toStdString();
        manifest["description"] = description.toStdString();
        manifest["app_version"] = _get_app_version().toStdString();
        manifest["files"] = ordered_json::array();

        const QString working = working_dir_of(_backup_dir);
        if (!QDir().mkpath(working))
            fail_write(QStringLiteral("cannot create %1").arg(working), working, 0, QString());
        const QString tag = random_tag();
        snapshot_path = QDir(working).filePath(QStringLiteral("snapshot_%1.db").arg(tag));
        partial_path = QDir(working).filePath(QStringLiteral("archive_%1.zip").arg(tag));

        // The database is the bulk of the archive: one thread copies it while every core deflates
        // what is copied, and the archive then copies the deflated stream.
        stream_path = snapshot_path + QStringLiteral(".deflate");
        SnapshotProgress progress;
        auto snapshot_job = std::async(std::launch::async,
                                       [&] { return snapshot_database(db_path, snapshot_path, progress); });
        DeflateResult rest;
        try {
            GrowingSnapshot feed(snapshot_path, progress);
            rest = deflate_snapshot(feed, stream_path, QFileInfo(db_path).size());
        } catch (...) {
            progress.abandon();
            snapshot_job.get();  // a failed copy is the cause, and its failure the one reported
            throw;
        }
        const Snapshot snapshot = *snapshot_job.get();
        manifest["files"].push_back(ordered_json{{"name", DB_MEMBER},
                                                 {"type", "database"},
                                                 {"size", snapshot.size},
                                                 {"hash", snapshot.digest.toStdString()}});
        write_archive(partial_path, snapshot_path, snapshot, stream_path, joined_deflate(snapshot.head, rest), data,
                      include_logs, manifest);

        // The finished archive takes its name in one rename that never replaces another archive
        // (and that waits for a virus scanner reading the new file).
        QString archive_path = QDir(_backup_dir).filePath(name);
        for (int attempt = 0; !platform::rename_to_free_name(partial_path, archive_path); ++attempt) {
            if (!QFileInfo::exists(archive_path) || attempt >= 10)
                fail(QStringLiteral("cannot move the archive to %1").arg(archive_path),
                     QStringLiteral("yedek dosyası yerine taşınamadı: %1 (%2)")
                         .arg(QDir::toNativeSeparators(archive_path),
                              utils::file_write_reason(archive_path, 0, QString())));
            started = started + std::chrono::seconds(1);
            name = name_at(started);
            archive_path = QDir(_backup_dir).filePath(name);
        }
        partial_path.clear();

        LOG_INFO(QStringLiteral("Backup created successfully: %1 (%2)")
                     .arg(name, _format_size(QFileInfo(archive_path).size())));
        clean_up();
        return archive_path;
    } catch (const std::exception& e) {
        LOG_ERROR(QStringLiteral("Backup failed: ") + text_of(e));
        clean_up();
        throw BackupError(QStringLiteral("Yedekleme başarısız: ") + user_text_of(e));
    }
}

}  // namespace varnolek::core
