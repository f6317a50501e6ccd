// The restore of a backup: its checks of the extracted database, the free space it needs, the swap
// of the database and the photos, and the roll-back that leaves the data folder as it was.
#include "varnolek/core/backup.h"

#include "varnolek/core/backup_archive.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/schema_check.h"
#include "varnolek/platform/move_retry.h"
#include "varnolek/platform/paths.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace varnolek::core {

namespace fs = std::filesystem;
using namespace backup_archive;

namespace {

// Points the photo paths of a restored database into this data folder's `photos_dir`: a path whose
// folder is named "photos" (the photos folder of the data folder the backup was made in, on this
// computer or another) and whose file `photos_dir` holds once the restore is done. Any other path
// (a picture the user picked elsewhere) keeps its form.
void point_photos_here(const QString& db_path, const QString& photos_dir, const QSet<QString>& restored) {
    SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE);
    // A rollback journal for this one change, so that nothing but the file itself is left to move
    // in; the program's connections turn write-ahead journalling on again.
    db.exec("PRAGMA journal_mode = DELETE");
    db.exec("BEGIN IMMEDIATE");
    SQLite::Statement rows(db, "SELECT id, photo_path FROM personnel WHERE photo_path IS NOT NULL AND photo_path <> ''");
    SQLite::Statement update(db, "UPDATE personnel SET photo_path = ? WHERE id = ?");
    int rewritten = 0;
    while (rows.executeStep()) {
        const QString stored = QString::fromStdString(rows.getColumn(1).getString());
        const QStringList parts = stored.split(path_separators(), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts.at(parts.size() - 2).compare(QLatin1String("photos"), Qt::CaseInsensitive) != 0) continue;
        const QString here = QDir(photos_dir).filePath(parts.last());
        if (here == stored || (!restored.contains(parts.last()) && !QFileInfo(here).isFile())) continue;
        update.bind(1, here.toStdString());
        update.bind(2, rows.getColumn(0).getInt64());
        update.exec();
        update.reset();
        ++rewritten;
    }
    db.exec("COMMIT");
    if (rewritten > 0) LOG_INFO(QStringLiteral("Photo paths pointed into this data folder: %1").arg(rewritten));
}

// Copies a file's content and modification time to `target`, which must not exist yet.
void copy_new_file(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) fail_read(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()), source);
    QFile out(target);
    const qint64 needed = in.size();
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail_write(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
    try {
        for (;;) {
            const QByteArray chunk = in.read(COPY_CHUNK);
            if (chunk.isEmpty()) {
                if (in.error() != QFileDevice::NoError)
                    fail_read(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()), source);
                break;
            }
            if (out.write(chunk) != chunk.size())
                fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed,
                           out.errorString());
        }
        if (!out.flush())
            fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed,
                       out.errorString());
    } catch (...) {
        // No half-written copy stays behind.
        out.close();
        QFile::remove(target);
        throw;
    }
    out.close();
    std::error_code ec;
    fs::last_write_time(to_fs(target), fs::last_write_time(to_fs(source), ec), ec);
}

// A name beside `base` + `suffix` that is free together with its "-wal" companion.
QString free_name(const QString& base, const QString& suffix) {
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base + suffix : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + QStringLiteral("-wal"))) return candidate;
    }
}

// Refuses a restore that would not fit: `needs` are bytes to be written into the folder each path
// names, summed per disk. A disk whose free space cannot be read is not judged.
void require_free_space(const std::vector<std::pair<QString, std::uint64_t>>& needs) {
    std::map<QString, std::pair<std::uint64_t, qint64>> per_disk;  // needed, available
    for (const auto& [path, bytes] : needs) {
        const QStorageInfo storage(path);
        auto& disk = per_disk[storage.device() + QLatin1Char('|') + storage.rootPath()];
        disk.first += bytes;
        disk.second = storage.isValid() ? storage.bytesAvailable() : -1;
    }
    for (const auto& [disk, need] : per_disk) {
        if (need.second < 0 || need.first <= std::uint64_t(need.second)) continue;
        LOG_ERROR(QStringLiteral("Restore failed: %1 bytes needed, %2 free on %3").arg(need.first).arg(need.second).arg(disk));
        throw BackupError(QStringLiteral("Geri yükleme başarısız: ") + QString::fromUtf8(utils::DISK_FULL));
    }
}

// The photos of an archive, first written under working names in the photos folder, then swapped in
// by renames that can all be undone until the restore is complete. Working copies and the photos set
// aside carry names that start-up clears, should the program end in between. Every rename of the
// restore waits for a moment while a virus scanner reads the file just written.
class PhotoSwap {
public:
    explicit PhotoSwap(QString folder) : folder_(std::move(folder)) {}

    // The working file for the photo `name`, which the caller fills.
    QString working_file(const QString& name) {
        if (!QFileInfo(folder_).isDir()) {
            fs::create_directories(to_fs(folder_));
            created_folder_ = true;
        }
        const QString target = QDir(folder_).filePath(name);
        photos_.push_back({target, free_name(target, QStringLiteral(".restoring")), QString(), false});
        // Claimed at once, so that the next photo's working name differs.
        QFile claim(photos_.back().working);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail_write(QStringLiteral("cannot create %1: %2").arg(photos_.back().working, claim.errorString()),
                       photos_.back().working, 0, claim.errorString());
        return photos_.back().working;
    }

    // Each photo takes its name; a photo of that name is set aside first.
    void swap_in() {
        for (Photo& photo : photos_) {
            if (QFileInfo::exists(photo.target)) {
                photo.aside = free_name(photo.target, QStringLiteral(".old.restoring"));
                platform::rename_replacing(to_fs(photo.target), to_fs(photo.aside));
            }
            platform::rename_replacing(to_fs(photo.working), to_fs(photo.target));
            photo.swapped = true;
        }
    }

    // Puts the folder back as it was; false when a photo set aside could not be put back.
    bool undo() noexcept {
        bool whole = true;
        for (auto it = photos_.rbegin(); it != photos_.rend(); ++it) {
            std::error_code ec;
            if (it->swapped) fs::remove(to_fs(it->target), ec);
            else fs::remove(to_fs(it->working), ec);
            if (!it->aside.isEmpty() && QFileInfo::exists(it->aside)) {
                platform::rename_replacing(to_fs(it->aside), to_fs(it->target), ec);
                if (ec) {
                    whole = false;
                    LOG_ERROR(QStringLiteral("Restore could not put back the photo %1 (kept as %2)").arg(it->target, it->aside));
                }
            }
        }
        if (created_folder_) QDir().rmdir(folder_);
        return whole;
    }

    // The restore is complete: the photos set aside go (a read-only one too, which Windows would
    // refuse to delete).
    void finish() noexcept {
        for (const Photo& photo : photos_) {
            if (photo.aside.isEmpty()) continue;
            platform::clear_read_only(photo.aside);
            if (!QFile::remove(photo.aside)) LOG_WARNING(QStringLiteral("Could not remove the replaced photo: ") + photo.aside);
        }
    }

private:
    struct Photo {
        QString target;
        QString working;
        QString aside;
        bool swapped;
    };
    QString folder_;
    bool created_folder_ = false;
    std::vector<Photo> photos_;
};

}  // namespace

void BackupService::restore_backup(const QString& backup_path, const db::Engine& engine, bool verify) {
    try {
        LOG_INFO(QStringLiteral("Restoring from backup: ") + backup_path);
        if (!QFileInfo::exists(backup_path)) throw BackupError(QStringLiteral("Yedek dosyası bulunamadı."));
        // An open connection would keep the old file (Linux) or make the replace fail (Windows).
        const QString live = QDir(_data_dir).filePath(QString::fromLatin1(DB_MEMBER));
        if (!engine.is_closed() || engine.in_use() != 0 ||
            QDir::cleanPath(QFileInfo(engine.path()).absoluteFilePath()) != QDir::cleanPath(QFileInfo(live).absoluteFilePath()))
            throw BackupError(QStringLiteral("Geri yükleme için önce tüm veritabanı bağlantıları kapatılmalıdır."));
        if (verify) verify_backup(backup_path);

        const QString temp_dir = QDir(_data_dir).filePath(QString::fromLatin1(RESTORE_TEMP_FOLDER));
        // Whatever an interrupted restore left there must not be taken for this archive's content.
        if (QFileInfo::exists(temp_dir) && !QDir(temp_dir).removeRecursively())
            fail(QStringLiteral("cannot empty %1").arg(temp_dir),
                 QStringLiteral("geçici klasör boşaltılamadı: ") + QDir::toNativeSeparators(temp_dir));
        fs::create_directories(to_fs(temp_dir));
        std::exception_ptr failure;
        try {
            restore_steps(backup_path, temp_dir);
        } catch (...) {
            failure = std::current_exception();
        }
        // The restore is decided by now: a folder that cannot be removed only waits for the next start.
        if (QFileInfo::exists(temp_dir) && !QDir(temp_dir).removeRecursively())
            LOG_WARNING(QStringLiteral("Could not remove the restore's temporary folder: ") + temp_dir);
        if (failure) std::rethrow_exception(failure);
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        LOG_ERROR(QStringLiteral("Restore failed: ") + text_of(e));
        throw BackupError(QStringLiteral("Geri yükleme başarısız: ") + user_text_of(e));
    }
}

void BackupService::prepare_restored_database(const QString& extracted_db, const QSet<QString>& restored_photos) {
    // The live file is replaced only by a database that SQLite reads as sound and as ours.
    if (!sound_database_file(extracted_db))
        throw BackupError(QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."));
    point_photos_here(extracted_db, QDir(_data_dir).filePath(QStringLiteral("photos")), restored_photos);
}

// Everything that can fail happens before the live database is replaced; the replace is the last step.
void BackupService::restore_steps(const QString& backup_path, const QString& temp_dir) {
    const QDir data(_data_dir);
    const QDir temp(temp_dir);
    const QString live = data.filePath(QString::fromLatin1(DB_MEMBER));
    const QString new_db = temp.filePath(QString::fromLatin1(DB_MEMBER));
    PhotoSwap photos(data.filePath(QStringLiteral("photos")));
    QStringList safety_files;
    // Until the swap, a failure leaves the data folder as it was.
    auto undo = [&] {
        const bool whole = photos.undo();
        for (const QString& file : safety_files) QFile::remove(file);
        return whole;
    };
    try {
        // 1. Extraction. Only the manifest, the database and plain files directly under "photos/"
        // are taken, each written under a name we build; an archive with a link or a name that
        // leaves its folder is refused before anything is written.
        bool has_photos = false;
        QSet<QString> restored_photos;
        {
            const ZipReader zip(backup_path);
            refuse_unsafe_members(zip);
            std::vector<std::pair<zip_uint64_t, QString>> to_temp;
            // The same members that verification read: the first of each name.
            for (const char* member : {MANIFEST_FILE, DB_MEMBER})
                if (const auto index = zip.locate(member)) to_temp.emplace_back(*index, temp.filePath(QString::fromLatin1(member)));
            std::vector<std::pair<zip_uint64_t, QString>> photo_members;
            QSet<QString> photo_names;
            for (zip_uint64_t i = 0; i < zip_uint64_t(zip.count()); ++i) {
                const QString name = zip.name(i);
                if (!name.startsWith(QLatin1String("photos/"))) continue;
                has_photos = true;
                const QString base = name.mid(7);
                // Entries of sub-folders (and the folder entry itself) are not restored.
                if (base.isEmpty() || base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) ||
                    base == QLatin1String("."))
                    continue;
                // Names that differ only in letter case are one file on Windows: the first one counts.
                if (photo_names.contains(base.toLower())) continue;
                photo_names.insert(base.toLower());
                photo_members.emplace_back(i, base);
                restored_photos.insert(base);
            }
            // Room for all of it: the extracted files, the safety copy and the photos' working copies.
            std::uint64_t into_data = 0;
            for (const auto& [index, target] : to_temp) into_data += zip.size(index);
            for (const QString& file : {live, live + QStringLiteral("-wal")})
                if (QFileInfo(file).isFile()) into_data += std::uint64_t(QFileInfo(file).size());
            std::uint64_t into_photos = 0;
            for (const auto& [index, name] : photo_members) into_photos += zip.size(index);
            const QString photos_dir = data.filePath(QStringLiteral("photos"));
            require_free_space({{_data_dir, into_data}, {QFileInfo(photos_dir).isDir() ? photos_dir : _data_dir, into_photos}});

            for (const auto& [index, target] : to_temp) zip.extract(index, target);
            for (const auto& [index, name] : photo_members) zip.extract(index, photos.working_file(name));
        }

        // 2. The manifest.
        const QString manifest_path = temp.filePath(QString::fromLatin1(MANIFEST_FILE));
        if (!QFileInfo(manifest_path).isFile())
            throw BackupError(QStringLiteral("Yedek dosyası geçersiz: manifest bulunamadı."));
        {
            QFile file(manifest_path);
            if (!file.open(QIODevice::ReadOnly))
                fail_read(QStringLiteral("cannot read %1: %2").arg(manifest_path, file.errorString()), manifest_path);
            parse_manifest(file.readAll());
        }

        // 3. The extracted database, made ready beside the live one.
        const bool has_db = QFileInfo(new_db).isFile();
        if (has_db) prepare_restored_database(new_db, restored_photos);

        // 4. The safety copy of the live database.
        QString safety;
        if (QFileInfo(live).isFile()) {
            safety = free_name(data.filePath(QStringLiteral("varnolek_pre_restore_") +
                                             utils::now().strftime(QStringLiteral("%Y%m%d_%H%M%S"))),
                               QStringLiteral(".db"));
            safety_files << safety;
            copy_new_file(live, safety);
            if (QFileInfo(live + QStringLiteral("-wal")).isFile()) {
                safety_files << safety + QStringLiteral("-wal");
                copy_new_file(live + QStringLiteral("-wal"), safety + QStringLiteral("-wal"));
            }
        }

        // 5. The swap: the photos, then the database in one rename. The live database's companions
        // are moved aside, not deleted, until the new file is in place: a failed replace puts them
        // back and the current database is whole again. A rollback journal is moved too, since
        // SQLite would play it into the new file.
        photos.swap_in();
        std::vector<std::pair<QString, QString>> aside;  // original, moved
        if (has_db) {
            try {
                for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                    const QString original = live + QLatin1String(suffix);
                    if (!QFileInfo::exists(original)) continue;
                    const QString moved = free_name(original + QStringLiteral(".aside"), QString());
                    platform::rename_replacing(to_fs(original), to_fs(moved));
                    aside.emplace_back(original, moved);
                }
                platform::rename_replacing(to_fs(new_db), to_fs(live));
            } catch (...) {
                for (const auto& [original, moved] : aside) {
                    std::error_code ec;
                    platform::rename_replacing(to_fs(moved), to_fs(original), ec);
                }
                throw;
            }
        }

        // The restore is complete; nothing from here on can make it fail.
        for (const auto& [original, moved] : aside)
            if (!QFile::remove(moved)) LOG_WARNING(QStringLiteral("Could not remove the replaced journal: ") + moved);
        photos.finish();
        if (!safety.isEmpty()) LOG_INFO(QStringLiteral("Current database backed up to: ") + safety);
        if (has_db) LOG_INFO(QStringLiteral("Database restored successfully"));
        if (has_photos) LOG_INFO(QStringLiteral("Photos restored successfully"));
        LOG_INFO(QStringLiteral("Restore completed successfully"));
    } catch (...) {
        if (!undo()) {
            // The database is unchanged, but the user must learn that a photo is not where it was.
            const std::exception_ptr failure = std::current_exception();
            try {
                std::rethrow_exception(failure);
            } catch (const BackupError& e) {
                throw BackupError(e.message() + QStringLiteral(" Bazı fotoğraflar eski yerine konulamadı."));
            } catch (const std::exception& e) {
                throw Failure(text_of(e) + QStringLiteral(" (some photos could not be put back)"),
                              user_text_of(e) + QStringLiteral(" Bazı fotoğraflar eski yerine konulamadı."));
            }
        }
        throw;
    }
}

}  // namespace varnolek::core
