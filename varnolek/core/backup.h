// Backup archives of the data folder: create, verify, restore, list, delete and prune.
#pragma once

#include "varnolek/config.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace varnolek::db {
class Engine;
}

namespace varnolek::core {

// Every failure the backup service reports: one Turkish sentence for the user.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// What the catalogue knows of one archive. A valid archive carries the manifest's values and
// `backup_size`; an invalid one carries `size` and `error`.
struct BackupInfo {
    QString path;
    QString filename;
    bool is_valid = false;

    // Valid form. The manifest's values as texts (a value of another JSON kind as its JSON text);
    // no value when the manifest lacks the key or holds null.
    std::optional<QString> version;
    std::optional<QString> created_at;
    std::optional<QString> description;
    std::optional<QString> app_version;
    std::int64_t file_count = 0;   // elements of the manifest's "files"
    std::int64_t backup_size = 0;  // bytes of the archive file
    // Why `created_at` cannot place the archive among the others, judged against the clock at each
    // listing: "tarih geçersiz" (no time, or not one) or "tarih ileride" (more than a day ahead of
    // now: made while the clock stood ahead). Such an archive is listed after every valid archive
    // with a sound time, and the clean-up neither counts nor deletes it.
    std::optional<QString> time_mark;

    // Invalid form.
    std::int64_t size = 0;
    QString error;
};

class BackupService {
public:
    static constexpr const char* BACKUP_VERSION = "1.0";
    static constexpr const char* MANIFEST_FILE = "manifest.json";

    // Creates the backups folder with its parents; a file-system error passes on (it is no BackupError).
    explicit BackupService(const AppConfig& config);

    QString get_backup_dir() const { return _backup_dir; }

    // A new archive "varnolek_backup_<YYYYmmdd_HHMMSS>.zip" in the backups folder; returns its path.
    // Two backups begun in the same second never share a name: the later one waits for the next
    // second. The snapshot and the archive are written under working names in the working folder
    // "backups/.working" and the archive takes its name only when complete. Fails with BackupError
    // "Yedekleme başarısız: …", leaving nothing of its own behind.
    QString create_backup(const QString& description = QString(), bool include_logs = false);

    // The restore's own check: the members, the database digest, and the database itself (exactly
    // the program's schema, its integrity check "ok", no broken foreign key). The database member is
    // streamed through its digest into a working copy in the backups' working folder, which SQLite
    // checks and which goes at once, so memory does not grow with the database. Fails with
    // BackupError. Reads the file anew.
    BackupInfo verify_backup(const QString& backup_path) const;

    // Puts the archive's database and photos back into the data folder, after a safety copy of the
    // current database: all or nothing. Everything that can fail (extracting, checking, the photos'
    // working copies, the safety copy, the free space for all of it) comes before the live database
    // is replaced, and a failure leaves the data folder as it was. `engine` is the program's engine
    // on the live database: it must be closed (Engine::close_all) with no connection in use, else
    // the restore refuses. Fails with BackupError.
    void restore_backup(const QString& backup_path, const db::Engine& engine, bool verify = true);

    // Every "varnolek_backup_*.zip" of the backups folder: the valid ones newest first (those with a
    // time mark after all the others), then the invalid ones.
    // An archive whose path, size and modification time are unchanged keeps its earlier verdict (a
    // check that could not be made, for want of disk space, is no verdict).
    std::vector<BackupInfo> list_backups();
    BackupInfo get_backup_info(const QString& backup_path);
    // The list in two steps, for a caller that shows each archive as soon as it is judged: the
    // archives' paths, newest first by their manifests' times (which only the manifests are read
    // for; an archive without one, or whose time is no time or lies ahead, comes last), then one
    // entry at a time. An entry never fails: an
    // archive that cannot be read is an invalid one. Both may run on any thread.
    QStringList archives_newest_first();
    BackupInfo list_entry(const QString& backup_path);

    // Deletes one archive of the backups folder; any other file is refused. Fails with BackupError.
    void delete_backup(const QString& backup_path);
    // Deletes the valid archives beyond the newest `keep_count` (at least the newest valid one stays);
    // returns how many it deleted. Archives that fail verification, and those with a time mark,
    // neither count nor go (the latter are named in the log).
    int cleanup_old_backups(int keep_count = 5);

    // Removes what interrupted backups and restores left in the data folder (working files of
    // backups and their empty working folder, "restore_temp", the working copies of photos) and logs
    // each; files of any other name stay. Returns the paths removed.
    static QStringList remove_leftovers(const QString& data_dir);

    static QString _calculate_hash(const QString& file_path);
    static QString _get_app_version();
    static QString _format_size(std::int64_t size);

private:
    struct CachedVerdict {
        std::int64_t size = 0;
        std::int64_t mtime_ns = 0;
        BackupInfo info;
    };

    BackupInfo describe(const QString& backup_path);
    void restore_steps(const QString& backup_path, const QString& temp_dir);
    // The extracted database before it replaces the live one: refused unless it is the program's.
    // Whatever a restored database must learn of the data folder it lands in is written here: the
    // photo paths of the folder it was backed up from point into this one's "photos" folder, for
    // every photo that folder holds once the restore is done (`restored_photos`: the archive's).
    void prepare_restored_database(const QString& extracted_db, const QSet<QString>& restored_photos);

    AppConfig _config;
    QString _data_dir;
    QString _backup_dir;
    mutable std::mutex _cache_mutex;
    std::map<QString, CachedVerdict> _verdicts;
};

}  // namespace varnolek::core
