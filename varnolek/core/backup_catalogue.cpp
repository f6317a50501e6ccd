// The catalogue of backups: listing, verifying, describing, deleting and pruning the archives, and
// clearing what interrupted work left in the data folder.
#include "varnolek/core/backup.h"

#include "varnolek/core/backup_archive.h"
#include "varnolek/db/schema_check.h"
#include "varnolek/platform/paths.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace varnolek::core {

namespace fs = std::filesystem;
using namespace backup_archive;

namespace {

// Why the manifest's time of an archive cannot place it among the others: no time or not a time,
// or more than a day ahead of the clock (the archive was made while the clock stood ahead, and
// would otherwise pass for the newest and have the clean-up delete the real newest ones).
std::optional<QString> time_mark_of(const std::optional<QString>& created_at) {
    // A time written with its offset from UTC is a time too; like the list, it is taken as it reads.
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    const auto time = created_at ? utils::LocalDateTime::parse(QString(*created_at).remove(offset)) : std::nullopt;
    if (!time) return QStringLiteral("tarih geçersiz");
    if (utils::now() + std::chrono::hours(24) < *time) return QStringLiteral("tarih ileride");
    return std::nullopt;
}

// A valid archive's time mark, as the clock stands now (a cached verdict carries none).
BackupInfo with_time_mark(BackupInfo info) {
    info.time_mark = info.is_valid ? time_mark_of(info.created_at) : std::nullopt;
    return info;
}

std::int64_t mtime_ns(const QString& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(to_fs(path), ec);
    if (ec) return 0;
    return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// The database member of an archive, copied into the backups' working folder for SQLite to check
// it; the copy and whatever SQLite would put beside it go when the check is over, and so does the
// working folder once nothing else is in it. A failure to write it is no verdict on the archive.
class CheckCopy {
public:
    CheckCopy(const QString& backup_dir, qint64 bytes) : folder_(working_dir_of(backup_dir)), bytes_(bytes) {
        if (!QDir().mkpath(folder_)) unfinished(QStringLiteral("cannot create %1").arg(folder_), folder_, QString());
        file_.setFileName(QDir(folder_).filePath(QStringLiteral("check_%1.db").arg(random_tag())));
        if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            unfinished(QStringLiteral("cannot create %1: %2").arg(file_.fileName(), file_.errorString()), file_.fileName(),
                       file_.errorString(), bytes_);
    }
    ~CheckCopy() {
        file_.close();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(file_.fileName() + QLatin1String(suffix));
        if (QDir(folder_).isEmpty(EVERY_ENTRY)) QDir().rmdir(folder_);
    }
    CheckCopy(const CheckCopy&) = delete;
    CheckCopy& operator=(const CheckCopy&) = delete;

    void write(const char* data, qsizetype n) {
        if (file_.write(data, n) != n) write_failed();
    }
    // The whole member is written: the file is closed for SQLite to read.
    const QString& finish() {
        if (!file_.flush()) write_failed();
        file_.close();
        if (file_.error() != QFileDevice::NoError) write_failed();
        return path_ = file_.fileName();
    }

private:
    [[noreturn]] static void unfinished(const QString& english, const QString& path, const QString& system,
                                        qint64 bytes = 0) {
        try {
            fail_write(english, path, bytes, system);
        } catch (const Failure& f) {
            LOG_ERROR(QStringLiteral("Backup verification failed: ") + QString::fromUtf8(f.what()));
            throw UnfinishedCheck(QStringLiteral("Yedek doğrulama başarısız: ") + f.turkish());
        }
    }
    [[noreturn]] void write_failed() {
        unfinished(QStringLiteral("cannot write %1: %2").arg(file_.fileName(), file_.errorString()), file_.fileName(),
                   file_.errorString(), bytes_);
    }

    QString folder_;
    qint64 bytes_;
    QFile file_;
    QString path_;
};

// ---- leftovers of interrupted work ---------------------------------------------------------------
// Every name that the program's own interrupted work may leave in the data folder, by the folder it
// lies in: the one list that start-up clears (BackupService::remove_leftovers). Nothing else is ever
// removed at start-up.
struct LeftoverNames {
    const char* folder;  // below the data folder
    QRegularExpression pattern;
    bool only_when_empty = false;  // a file of such a name counts only while it holds nothing
};

const std::vector<LeftoverNames>& leftover_names() {
    static const std::vector<LeftoverNames> names = {
        // Backups in their working folder: snapshots with their journals and their deflated form,
        // archives being written, and libzip's temporary file beside an archive being closed (six
        // letters and digits elsewhere, eight hexadecimal digits on Windows); and the copies of
        // archives' databases being checked.
        {"backups/.working",
         QRegularExpression(QStringLiteral("^(snapshot_[0-9a-f]{16}\\.db(-journal|-wal|-shm|\\.deflate)?|"
                                           "archive_[0-9a-f]{16}\\.zip(\\.([A-Za-z0-9]{6}|[0-9A-Fa-f]{8}))?|"
                                           "check_[0-9a-f]{16}\\.db(-journal|-wal|-shm)?)$"))},
        // Beside the archives, as earlier versions wrote them: hidden snapshots and libzip's
        // temporary file of an archive.
        {"backups", QRegularExpression(QStringLiteral("^(\\.snapshot_[0-9a-f]{1,16}\\.db(-journal)?|"
                                                      "varnolek_backup_[0-9]{8}_[0-9]{6}\\.zip\\.([A-Za-z0-9]{6}|[0-9A-Fa-f]{8}))$"))},
        // The empty file by which earlier versions claimed an archive's name before writing it.
        {"backups", QRegularExpression(QStringLiteral("^varnolek_backup_[0-9]{8}_[0-9]{6}\\.zip$")), true},
        // Photos of a restore (working copies and the photos they replace) and a person's photo
        // being stored.
        {"photos", QRegularExpression(QStringLiteral("^.+\\.(restoring|part)$"))},
    };
    return names;
}

}  // namespace

QStringList BackupService::remove_leftovers(const QString& data_dir) {
    QStringList removed;
    auto removed_or_warn = [&](const QString& path, bool done) {
        if (done) {
            removed << path;
            LOG_INFO(QStringLiteral("Removed leftover of interrupted work: ") + path);
        } else {
            LOG_WARNING(QStringLiteral("Could not remove leftover of interrupted work: ") + path);
        }
    };
    const QDir data(data_dir);
    for (const LeftoverNames& names : leftover_names()) {
        const auto files = QDir(data.filePath(QString::fromLatin1(names.folder)))
                               .entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!names.pattern.match(file.fileName()).hasMatch() || (names.only_when_empty && file.size() != 0)) continue;
            platform::clear_read_only(file.filePath());  // a photo set aside may be read-only
            removed_or_warn(file.filePath(), QFile::remove(file.filePath()));
        }
    }
    // The extraction folder of an interrupted restore; the live database was never in it.
    const QFileInfo restore_temp(data.filePath(QString::fromLatin1(RESTORE_TEMP_FOLDER)));
    if (restore_temp.isDir() && !restore_temp.isSymLink())
        removed_or_warn(restore_temp.filePath(), QDir(restore_temp.filePath()).removeRecursively());
    const QString working = data.filePath(QString::fromLatin1(BACKUP_WORKING_FOLDER));
    if (QFileInfo(working).isDir() && QDir(working).isEmpty(EVERY_ENTRY)) removed_or_warn(working, QDir().rmdir(working));
    return removed;
}

BackupInfo BackupService::verify_backup(const QString& backup_path) const {
    try {
        if (!QFileInfo::exists(backup_path)) throw BackupError(QStringLiteral("Yedek dosyası bulunamadı."));
        const ZipReader zip(backup_path);
        const auto manifest_index = zip.locate(MANIFEST_FILE);
        if (!manifest_index) throw BackupError(QStringLiteral("Yedek dosyası geçersiz: manifest bulunamadı."));
        const ordered_json manifest = parse_manifest(zip.read_all(*manifest_index, MAX_MANIFEST_BYTES));
        const auto db_index = zip.locate(DB_MEMBER);
        if (!db_index) throw BackupError(QStringLiteral("Yedek dosyası geçersiz: veritabanı bulunamadı."));

        ordered_json files = ordered_json::array();
        if (const auto it = manifest.find("files"); it != manifest.end()) files = *it;
        if (!files.is_array())
            fail(QStringLiteral("manifest \"files\" is not a list"),
                 QStringLiteral("yedek bilgi dosyasındaki (manifest) dosya listesi geçersiz."));
        for (const auto& entry : files)
            if (!entry.is_object())
                fail(QStringLiteral("manifest \"files\" holds a value that is not an object"),
                     QStringLiteral("yedek bilgi dosyasındaki (manifest) dosya listesi geçersiz."));
        // What the restore would refuse, verification refuses too.
        refuse_unsafe_members(zip);

        // The database member is read once, a chunk at a time, through its digest for the manifest
        // and into a working copy for the same soundness check that a restore makes: memory stays
        // the same whatever the size of the database.
        CheckCopy copy(_backup_dir, qint64(zip.size(*db_index)));
        bool head = true;
        const QString digest = sha256_of([&](auto&& sink) {
            zip.read(*db_index, [&](const char* data, qsizetype n) {
                sink(data, n);
                // A file written in write-ahead-log mode says so in its header; the copy has no log,
                // so it is read as a plain file (the member itself is unchanged, its digest taken).
                if (head && n >= 20 && data[18] == 2 && data[19] == 2) {
                    QByteArray first(data, n);
                    first[18] = first[19] = 1;
                    copy.write(first.constData(), n);
                } else {
                    copy.write(data, n);
                }
                head = false;
            });
        });
        const BackupError corrupt(QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."));
        for (const auto& entry : files) {
            const auto name = entry.find("name");
            if (name == entry.end() || *name != DB_MEMBER || !entry.contains("hash")) continue;
            const auto& expected = entry["hash"];
            if (!expected.is_string() || QString::fromStdString(expected.get<std::string>()) != digest) throw corrupt;
        }
        if (!sound_database_file(copy.finish())) throw corrupt;

        BackupInfo info;
        info.path = backup_path;
        info.filename = QFileInfo(backup_path).fileName();
        info.is_valid = true;
        info.version = manifest_text(manifest, "version");
        info.created_at = manifest_text(manifest, "created_at");
        info.description = manifest_text(manifest, "description");
        info.app_version = manifest_text(manifest, "app_version");
        info.file_count = std::int64_t(files.size());
        info.backup_size = QFileInfo(backup_path).size();
        return info;
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        LOG_ERROR(QStringLiteral("Backup verification failed: ") + text_of(e));
        throw BackupError(QStringLiteral("Yedek doğrulama başarısız: ") + user_text_of(e));
    }
}

BackupInfo BackupService::describe(const QString& backup_path) {
    const QFileInfo file(backup_path);
    const std::int64_t size = file.exists() ? file.size() : 0;
    const std::int64_t mtime = mtime_ns(backup_path);
    {
        std::lock_guard lock(_cache_mutex);
        const auto it = _verdicts.find(backup_path);
        if (it != _verdicts.end() && it->second.size == size && it->second.mtime_ns == mtime && file.exists())
            return with_time_mark(it->second.info);
    }
    BackupInfo info;
    bool verdict = true;
    try {
        info = verify_backup(backup_path);
    } catch (const BackupError& e) {
        info = BackupInfo{};
        info.path = backup_path;
        info.filename = file.fileName();
        info.size = QFileInfo::exists(backup_path) ? QFileInfo(backup_path).size() : 0;
        info.is_valid = false;
        info.error = e.message();
        // A check that could not be made (a full disk) is made again at the next listing.
        verdict = dynamic_cast<const UnfinishedCheck*>(&e) == nullptr;
    }
    if (verdict && file.exists()) {
        std::lock_guard lock(_cache_mutex);
        _verdicts[backup_path] = CachedVerdict{size, mtime, info};
    }
    return with_time_mark(std::move(info));
}

BackupInfo BackupService::get_backup_info(const QString& backup_path) { return describe(backup_path); }

QStringList BackupService::archives_newest_first() {
    struct Archive {
        QString path;
        QString created_at;  // the manifest's text, or empty
        bool marked = false;  // no time, not a time, or ahead of the clock
    };
    std::vector<Archive> archives;
    const auto files = QDir(_backup_dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    QSet<QString> seen;
    for (const QFileInfo& file : files) {
        if (!archive_name_pattern().match(file.fileName()).hasMatch()) continue;
        Archive archive{file.filePath(), QString()};
        seen.insert(archive.path);
        // Only the manifest is read: the order is known before any archive is checked.
        try {
            const ZipReader zip(archive.path);
            if (const auto index = zip.locate(MANIFEST_FILE)) {
                const ordered_json manifest = parse_manifest(zip.read_all(*index, MAX_MANIFEST_BYTES));
                if (const auto it = manifest.find("created_at"); it != manifest.end() && it->is_string())
                    archive.created_at = QString::fromStdString(it->get<std::string>());
            }
        } catch (const std::exception&) {
        }
        archive.marked = time_mark_of(archive.created_at.isEmpty() ? std::nullopt
                                                                    : std::optional<QString>(archive.created_at))
                             .has_value();
        archives.push_back(std::move(archive));
    }
    {
        // Verdicts of archives that are gone would only grow the cache.
        std::lock_guard lock(_cache_mutex);
        for (auto it = _verdicts.begin(); it != _verdicts.end();)
            it = seen.contains(it->first) ? std::next(it) : _verdicts.erase(it);
    }
    std::stable_sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.marked != b.marked ? !a.marked : a.created_at > b.created_at;
    });
    QStringList paths;
    for (const Archive& archive : archives) paths << archive.path;
    return paths;
}

BackupInfo BackupService::list_entry(const QString& backup_path) {
    try {
        return get_backup_info(backup_path);
    } catch (const std::exception& e) {
        LOG_WARNING(QStringLiteral("Could not read backup %1: %2").arg(backup_path, text_of(e)));
        BackupInfo info;
        info.path = backup_path;
        info.filename = QFileInfo(backup_path).fileName();
        info.size = QFileInfo(backup_path).size();
        info.error = user_text_of(e);
        return info;
    }
}

std::vector<BackupInfo> BackupService::list_backups() {
    std::vector<BackupInfo> entries;
    for (const QString& path : archives_newest_first()) entries.push_back(list_entry(path));
    // Archives without a trustworthy time already follow the others; the damaged ones go last.
    std::stable_partition(entries.begin(), entries.end(), [](const BackupInfo& e) { return e.is_valid; });
    return entries;
}

void BackupService::delete_backup(const QString& backup_path) {
    try {
        const QFileInfo file(backup_path);
        if (!file.exists()) throw BackupError(QStringLiteral("Yedek dosyası bulunamadı."));
        // Only an archive of the backups folder: a path from anywhere else is never deleted.
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        const QString backups = QFileInfo(_backup_dir).canonicalFilePath();
        if (folder.isEmpty() || folder != backups || !file.isFile() ||
            !archive_name_pattern().match(file.fileName()).hasMatch())
            throw BackupError(QStringLiteral("Dosya, yedek klasöründeki bir yedek arşivi değil."));
        QFile target(backup_path);
        if (!target.remove())
            fail(target.errorString(), QStringLiteral("dosya silinemedi: %1 (%2)")
                                           .arg(QDir::toNativeSeparators(backup_path),
                                                utils::file_write_reason(backup_path, 0, target.errorString())));
        {
            std::lock_guard lock(_cache_mutex);
            _verdicts.erase(backup_path);
        }
        LOG_INFO(QStringLiteral("Backup deleted: ") + backup_path);
    } catch (const std::exception& e) {
        LOG_ERROR(QStringLiteral("Backup deletion failed: ") + text_of(e));
        throw BackupError(QStringLiteral("Yedek silme başarısız: ") + user_text_of(e));
    }
}

int BackupService::cleanup_old_backups(int keep_count) {
    std::vector<BackupInfo> valid;
    QStringList unplaced;
    for (BackupInfo& info : list_backups()) {
        if (!info.is_valid) continue;
        if (info.time_mark)
            unplaced << QStringLiteral("%1 (%2)").arg(info.filename, *info.time_mark == QLatin1String("tarih ileride")
                                                                        ? QStringLiteral("time ahead")
                                                                        : QStringLiteral("no valid time"));
        else
            valid.push_back(std::move(info));
    }
    // Their age is unknown: they are kept, and counted for nothing.
    if (!unplaced.isEmpty())
        LOG_WARNING(QStringLiteral("Clean-up neither counts nor deletes backups without a trustworthy time: ") +
                    unplaced.join(QStringLiteral(", ")));
    // The newest archive that can be restored is never pruned, whatever the count asks.
    keep_count = std::max(keep_count, 1);
    if (int(valid.size()) <= keep_count) return 0;
    int deleted = 0;
    for (std::size_t i = std::size_t(keep_count); i < valid.size(); ++i) {
        try {
            delete_backup(valid[i].path);
            ++deleted;
        } catch (const BackupError& e) {
            LOG_WARNING(QStringLiteral("Could not delete old backup: ") + e.message());
        }
    }
    return deleted;
}

}  // namespace varnolek::core
