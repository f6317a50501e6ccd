#include "varnolek/core/backup.h"

#include "varnolek/db/engine.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace varnolek::core {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* DB_MEMBER = "varnolek.db";
constexpr qint64 MAX_MANIFEST_BYTES = 16 * 1024 * 1024;
constexpr int COPY_CHUNK = 64 * 1024;

const QStringList& program_tables() {
    static const QStringList tables = {
        QStringLiteral("users"),     QStringLiteral("personnel"),    QStringLiteral("equipment_categories"),
        QStringLiteral("equipment"), QStringLiteral("equipment_accessories"), QStringLiteral("transactions"),
        QStringLiteral("audit_log"), QStringLiteral("settings")};
    return tables;
}

fs::path to_fs(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// libzip takes UTF-8 names on Windows and the file system's bytes elsewhere.
QByteArray native_bytes(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString text_of(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    return QString::fromUtf8(e.what());
}

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

const QRegularExpression& archive_name_pattern() {
    static const QRegularExpression re(QStringLiteral("^varnolek_backup_.*\\.zip$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// An archive opened for reading; closed on every way out.
class ZipReader {
public:
    // Fails with "Geçersiz yedek dosyası formatı." for a file that is empty, cannot be opened or has no
    // ZIP directory (libzip alone would take an empty file for an empty archive).
    explicit ZipReader(const QString& path) {
        const QFileInfo info(path);
        if (!info.isFile() || info.size() == 0) throw BackupError(QStringLiteral("Geçersiz yedek dosyası formatı."));
        int error = 0;
        za_ = zip_open(native_bytes(path).constData(), ZIP_RDONLY, &error);
        if (!za_) throw BackupError(QStringLiteral("Geçersiz yedek dosyası formatı."));
    }
    ~ZipReader() {
        if (za_) zip_discard(za_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_t* get() const { return za_; }
    std::int64_t count() const { return zip_get_num_entries(za_, 0); }
    std::optional<zip_uint64_t> locate(const char* name) const {
        const zip_int64_t index = zip_name_locate(za_, name, ZIP_FL_ENC_RAW);
        if (index < 0) return std::nullopt;
        return zip_uint64_t(index);
    }
    QString name(zip_uint64_t index) const {
        const char* n = zip_get_name(za_, index, ZIP_FL_ENC_GUESS);
        return n ? QString::fromUtf8(n) : QString();
    }
    zip_uint64_t size(zip_uint64_t index) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            fail(QStringLiteral("cannot read the size of member %1").arg(name(index)));
        return st.size;
    }
    bool is_link(zip_uint64_t index) const {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) != 0) return false;
        return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000u) == 0120000u;
    }

    // Streams a member's uncompressed bytes to `sink` in chunks; libzip checks the CRC at the end.
    // More bytes than the directory declares is a failure, so a lying entry cannot fill the disk.
    template <typename Sink>
    void read(zip_uint64_t index, Sink&& sink) const {
        const zip_uint64_t declared = size(index);
        zip_file_t* file = zip_fopen_index(za_, index, 0);
        if (!file) fail(QStringLiteral("cannot open member %1: %2").arg(name(index), QString::fromUtf8(zip_strerror(za_))));
        QByteArray buffer(COPY_CHUNK, Qt::Uninitialized);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                const QString message = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                fail(QStringLiteral("cannot read member %1: %2").arg(name(index), message));
            }
            if (n == 0) break;
            total += zip_uint64_t(n);
            if (total > declared) {
                zip_fclose(file);
                fail(QStringLiteral("member %1 holds more data than its entry declares").arg(name(index)));
            }
            sink(buffer.constData(), qsizetype(n));
        }
        zip_fclose(file);
    }

    QByteArray read_all(zip_uint64_t index, qint64 limit) const {
        if (size(index) > zip_uint64_t(limit)) fail(QStringLiteral("member %1 is too large").arg(name(index)));
        QByteArray all;
        read(index, [&](const char* data, qsizetype n) { all.append(data, n); });
        return all;
    }

    void extract(zip_uint64_t index, const QString& target) const {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()));
        read(index, [&](const char* data, qsizetype n) {
            if (out.write(data, n) != n) fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        });
        if (!out.flush()) fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        out.close();
    }

private:
    zip_t* za_ = nullptr;
};

// The manifest text: two blanks of indentation, non-ASCII letters as themselves.
QByteArray manifest_bytes(const ordered_json& manifest) {
    const std::string text = manifest.dump(2, ' ', false);
    return QByteArray(text.data(), qsizetype(text.size()));
}

ordered_json parse_manifest(const QByteArray& bytes) {
    ordered_json manifest = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!manifest.is_object()) fail(QStringLiteral("manifest is not a JSON object"));
    return manifest;
}

std::optional<QString> manifest_text(const ordered_json& manifest, const char* key) {
    const auto it = manifest.find(key);
    if (it == manifest.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// SHA-256 of everything `read` hands over, as lower-case hexadecimal.
template <typename Reader>
QString sha256_of(Reader&& read) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    read([&](const char* data, qsizetype n) { hash.addData(QByteArrayView(data, n)); });
    return QString::fromLatin1(hash.result().toHex());
}

// A member name no restore may follow: absolute, with a drive letter or stream (":"), a ".."
// component (with either separator), or a control character.
bool unsafe_member_name(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return true;
    if (name.contains(QLatin1Char(':'))) return true;
    for (const QChar c : name)
        if (c.unicode() < 0x20) return true;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : name.split(separators))
        if (part == QLatin1String("..")) return true;
    return false;
}

std::int64_t mtime_ns(const QString& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(to_fs(path), ec);
    if (ec) return 0;
    return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// Copies a file's content and modification time to `target`, which must not exist yet.
void copy_new_file(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()));
    for (;;) {
        const QByteArray chunk = in.read(COPY_CHUNK);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
            break;
        }
        if (out.write(chunk) != chunk.size()) fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.flush()) fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    out.close();
    std::error_code ec;
    fs::last_write_time(to_fs(target), fs::last_write_time(to_fs(source), ec), ec);
}

// Copies over an existing file through a temporary name and one rename, so a failure leaves the old one.
void copy_replacing(const QString& source, const QString& target) {
    const QString temp = target + QStringLiteral(".restoring");
    QFile::remove(temp);
    copy_new_file(source, temp);
    std::error_code ec;
    fs::rename(to_fs(temp), to_fs(target), ec);
    if (ec) {
        QFile::remove(temp);
        throw fs::filesystem_error("cannot replace photo", to_fs(target), ec);
    }
}

// A name beside `base` + `suffix` that is free together with its "-wal" companion.
QString free_name(const QString& base, const QString& suffix) {
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base + suffix : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + QStringLiteral("-wal"))) return candidate;
    }
}

// True when the file opens as an SQLite database, passes quick_check and holds the program's tables.
bool sound_database(const QString& path) {
    try {
        // immutable: read the file as it is, with no locks, no journal and no "-shm" beside it.
        const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        SQLite::Database db(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
        SQLite::Statement check(db, "PRAGMA quick_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok") return false;
        QSet<QString> present;
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.executeStep()) present.insert(QString::fromStdString(tables.getColumn(0).getString()));
        for (const QString& table : program_tables())
            if (!present.contains(table)) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

QString BackupService::_calculate_hash(const QString& file_path) {
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(file_path, file.errorString()));
    return sha256_of([&](auto&& sink) {
        QByteArray buffer(8192, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(buffer.data(), buffer.size());
            if (n < 0) fail(QStringLiteral("cannot read %1: %2").arg(file_path, file.errorString()));
            if (n == 0) break;
            sink(buffer.constData(), qsizetype(n));
        }
    });
}

QString BackupService::create_backup(const QString& description, bool include_logs) {
    const QDir data(_data_dir);
    const QString db_path = data.filePath(QString::fromLatin1(DB_MEMBER));
    QString archive_path;
    bool archive_created = false;
    QString snapshot_path;
    zip_t* za = nullptr;
    auto clean_up = [&] {
        if (za) zip_discard(za);
        za = nullptr;
        if (archive_created) QFile::remove(archive_path);
        if (!snapshot_path.isEmpty()) {
            QFile::remove(snapshot_path);
            QFile::remove(snapshot_path + QStringLiteral("-journal"));
        }
    };
    try {
        utils::LocalDateTime started = utils::now();
        QString name = QStringLiteral("varnolek_backup_%1.zip").arg(started.strftime(QStringLiteral("%Y%m%d_%H%M%S")));
        LOG_INFO(QStringLiteral("Creating backup: ") + name);

        // Before anything opens it: opening a missing SQLite file would create an empty one.
        if (!QFileInfo(db_path).isFile()) throw BackupError(QStringLiteral("Veritabanı dosyası bulunamadı."));

        // The name is claimed by creating the file exclusively: an archive of the same second
        // is never overwritten; this call waits for the next second instead.
        for (int attempt = 0;; ++attempt) {
            archive_path = QDir(_backup_dir).filePath(name);
            QFile claim(archive_path);
            if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                claim.close();
                archive_created = true;
                break;
            }
            if (!QFileInfo::exists(archive_path) || attempt >= 10)
                fail(QStringLiteral("cannot create %1: %2").arg(archive_path, claim.errorString()));
            LOG_DEBUG(QStringLiteral("Backup name taken, waiting for the next second: ") + name);
            const auto whole_second = utils::LocalDateTime::from_epoch_microseconds(
                started.epoch_microseconds() - started.microsecond());
            const auto next_second = whole_second + std::chrono::seconds(1);
            QThread::usleep((unsigned long)std::max<std::int64_t>(0, (next_second - started).count()));
            started = std::max(utils::now(), next_second);
            name = QStringLiteral("varnolek_backup_%1.zip").arg(started.strftime(QStringLiteral("%Y%m%d_%H%M%S")));
        }

        ordered_json manifest = ordered_json::object();
        manifest["version"] = BACKUP_VERSION;
        manifest["created_at"] = utils::now().isoformat().toStdString();
        manifest["description"] = description.toStdString();
        manifest["app_version"] = _get_app_version().toStdString();
        manifest["files"] = ordered_json::array();

        int error = 0;
        za = zip_open(native_bytes(archive_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!za) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString message = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            fail(QStringLiteral("cannot open %1: %2").arg(archive_path, message));
        }
        auto add_file = [&](const QString& source, const QString& member) {
            zip_source_t* src = zip_source_file(za, native_bytes(source).constData(), 0, -1);
            if (!src) fail(QStringLiteral("cannot read %1: %2").arg(source, QString::fromUtf8(zip_strerror(za))));
            const zip_int64_t index = zip_file_add(za, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(src);
                fail(QStringLiteral("cannot add %1: %2").arg(member, QString::fromUtf8(zip_strerror(za))));
            }
            if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
                fail(QString::fromUtf8(zip_strerror(za)));
        };

        // The snapshot is read through SQLite's backup interface from a connection of our own, so
        // every committed transaction is in it, also one still only in the write-ahead log.
        snapshot_path = QDir(_backup_dir).filePath(QStringLiteral(".snapshot_%1.db").arg(
            QString::number(QRandomGenerator::system()->generate64(), 16)));
        {
            SQLite::Database source(db_path.toUtf8().toStdString(), SQLite::OPEN_READWRITE, 5000);
            SQLite::Database target(snapshot_path.toUtf8().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Backup backup(target, source);
            if (backup.executeStep(-1) != SQLITE_DONE) fail(QStringLiteral("the database copy did not complete"));
        }
        const QString digest = _calculate_hash(snapshot_path);
        add_file(snapshot_path, QString::fromLatin1(DB_MEMBER));
        manifest["files"].push_back(ordered_json{{"name", DB_MEMBER},
                                                 {"type", "database"},
                                                 {"size", QFileInfo(snapshot_path).size()},
                                                 {"hash", digest.toStdString()}});
        LOG_DEBUG(QStringLiteral("Added database to backup: ") + db_path);

        const QString photos_dir = data.filePath(QStringLiteral("photos"));
        if (QFileInfo(photos_dir).isDir()) {
            int count = 0;
            const auto entries = QDir(photos_dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
            for (const QFileInfo& entry : entries) {
                if (!entry.isFile()) continue;
                add_file(entry.filePath(), QStringLiteral("photos/") + entry.fileName());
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
                    add_file(entry.filePath(), QStringLiteral("logs/") + entry.fileName());
                    ++count;
                }
                manifest["files"].push_back(ordered_json{{"name", "logs"}, {"type", "directory"}, {"count", count}});
                LOG_DEBUG(QStringLiteral("Added %1 log files to backup").arg(count));
            }
        }

        const QByteArray manifest_text = manifest_bytes(manifest);
        zip_source_t* src = zip_source_buffer(za, manifest_text.constData(), zip_uint64_t(manifest_text.size()), 0);
        if (!src) fail(QString::fromUtf8(zip_strerror(za)));
        const zip_int64_t index = zip_file_add(za, MANIFEST_FILE, src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            fail(QString::fromUtf8(zip_strerror(za)));
        }
        if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            fail(QString::fromUtf8(zip_strerror(za)));
        // The members are read and compressed here; a photo that cannot be read fails now.
        if (zip_close(za) != 0) fail(QString::fromUtf8(zip_strerror(za)));
        za = nullptr;

        LOG_INFO(QStringLiteral("Backup created successfully: %1 (%2)")
                     .arg(name, _format_size(QFileInfo(archive_path).size())));
        QFile::remove(snapshot_path);
        QFile::remove(snapshot_path + QStringLiteral("-journal"));
        return archive_path;
    } catch (const std::exception& e) {
        const QString text = text_of(e);
        LOG_ERROR(QStringLiteral("Backup failed: ") + text);
        clean_up();
        throw BackupError(QStringLiteral("Yedekleme başarısız: ") + text);
    }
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
        if (!files.is_array()) fail(QStringLiteral("manifest \"files\" is not a list"));
        std::optional<QString> digest;
        for (const auto& entry : files) {
            if (!entry.is_object()) fail(QStringLiteral("manifest \"files\" holds a value that is not an object"));
            const auto name = entry.find("name");
            if (name == entry.end() || *name != DB_MEMBER || !entry.contains("hash")) continue;
            if (!digest) digest = sha256_of([&](auto&& sink) { zip.read(*db_index, sink); });
            const auto& expected = entry["hash"];
            if (!expected.is_string() || QString::fromStdString(expected.get<std::string>()) != *digest)
                throw BackupError(QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."));
        }

        BackupInfo info;
        info.path = backup_path;
        info.filename = QFileInfo(backup_path).fileName();
        info.is_valid = true;
        info.version = manifest_text(manifest, "version");
        info.created_at = manifest_text(manifest, "created_at");
        info.description = manifest_text(manifest, "description");
        info.app_version = manifest_text(manifest, "app_version");
        if (const auto it = manifest.find("created_at"); it != manifest.end() && it->is_string())
            info.sort_key = *info.created_at;
        info.file_count = std::int64_t(files.size());
        info.backup_size = QFileInfo(backup_path).size();
        return info;
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        const QString text = text_of(e);
        LOG_ERROR(QStringLiteral("Backup verification failed: ") + text);
        throw BackupError(QStringLiteral("Yedek doğrulama başarısız: ") + text);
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
            return it->second.info;
    }
    BackupInfo info;
    try {
        info = verify_backup(backup_path);
    } catch (const BackupError& e) {
        info = BackupInfo{};
        info.path = backup_path;
        info.filename = file.fileName();
        info.size = QFileInfo::exists(backup_path) ? QFileInfo(backup_path).size() : 0;
        info.is_valid = false;
        info.error = e.message();
    }
    if (file.exists()) {
        std::lock_guard lock(_cache_mutex);
        _verdicts[backup_path] = CachedVerdict{size, mtime, info};
    }
    return info;
}

BackupInfo BackupService::get_backup_info(const QString& backup_path) { return describe(backup_path); }

std::vector<BackupInfo> BackupService::list_backups() {
    std::vector<BackupInfo> entries;
    const auto files = QDir(_backup_dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    QSet<QString> seen;
    for (const QFileInfo& file : files) {
        if (!archive_name_pattern().match(file.fileName()).hasMatch()) continue;
        const QString path = file.filePath();
        seen.insert(path);
        try {
            entries.push_back(get_backup_info(path));
        } catch (const std::exception& e) {
            LOG_WARNING(QStringLiteral("Could not read backup %1: %2").arg(path, text_of(e)));
            BackupInfo info;
            info.path = path;
            info.filename = file.fileName();
            info.size = QFileInfo(path).size();
            info.error = text_of(e);
            entries.push_back(info);
        }
    }
    {
        // Verdicts of archives that are gone would only grow the cache.
        std::lock_guard lock(_cache_mutex);
        for (auto it = _verdicts.begin(); it != _verdicts.end();)
            it = seen.contains(it->first) ? std::next(it) : _verdicts.erase(it);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.sort_key > b.sort_key; });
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
        if (!target.remove()) fail(target.errorString());
        {
            std::lock_guard lock(_cache_mutex);
            _verdicts.erase(backup_path);
        }
        LOG_INFO(QStringLiteral("Backup deleted: ") + backup_path);
    } catch (const std::exception& e) {
        const QString text = text_of(e);
        LOG_ERROR(QStringLiteral("Backup deletion failed: ") + text);
        throw BackupError(QStringLiteral("Yedek silme başarısız: ") + text);
    }
}

int BackupService::cleanup_old_backups(int keep_count) {
    std::vector<BackupInfo> valid;
    for (BackupInfo& info : list_backups())
        if (info.is_valid) valid.push_back(std::move(info));
    if (int(valid.size()) <= keep_count) return 0;
    int deleted = 0;
    for (std::size_t i = std::size_t(std::max(keep_count, 0)); i < valid.size(); ++i) {
        try {
            delete_backup(valid[i].path);
            ++deleted;
        } catch (const BackupError& e) {
            LOG_WARNING(QStringLiteral("Could not delete old backup: ") + e.message());
        }
    }
    return deleted;
}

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

        const QString temp_dir = QDir(_data_dir).filePath(QStringLiteral("restore_temp"));
        // Whatever an interrupted restore left there must not be taken for this archive's content.
        if (QFileInfo::exists(temp_dir) && !QDir(temp_dir).removeRecursively())
            fail(QStringLiteral("cannot empty %1").arg(temp_dir));
        fs::create_directories(to_fs(temp_dir));
        std::exception_ptr failure;
        try {
            restore_steps(backup_path, temp_dir);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool removed = !QFileInfo::exists(temp_dir) || QDir(temp_dir).removeRecursively();
        if (failure) {
            if (!removed) LOG_ERROR(QStringLiteral("Restore failed: cannot remove ") + temp_dir);
            std::rethrow_exception(failure);
        }
        if (!removed) fail(QStringLiteral("cannot remove %1").arg(temp_dir));
    } catch (const BackupError&) {
        throw;
    } catch (const std::exception& e) {
        const QString text = text_of(e);
        LOG_ERROR(QStringLiteral("Restore failed: ") + text);
        throw BackupError(QStringLiteral("Geri yükleme başarısız: ") + text);
    }
}

void BackupService::restore_steps(const QString& backup_path, const QString& temp_dir) {
    const QDir data(_data_dir);
    const QDir temp(temp_dir);
    const QString live = data.filePath(QString::fromLatin1(DB_MEMBER));

    // Only the manifest, the database and plain files directly under "photos/" are taken, each
    // written under a name we build; an archive with a link or a name that leaves its folder is
    // refused before anything is written.
    {
        const ZipReader zip(backup_path);
        struct Take {
            zip_uint64_t index;
            QString target;
        };
        std::vector<Take> takes;
        for (zip_uint64_t i = 0; i < zip_uint64_t(zip.count()); ++i)
            if (unsafe_member_name(zip.name(i)) || zip.is_link(i))
                throw BackupError(QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."));
        // The same members that verification read: the first of each name.
        for (const char* member : {MANIFEST_FILE, DB_MEMBER})
            if (const auto index = zip.locate(member)) takes.push_back({*index, temp.filePath(QString::fromLatin1(member))});
        bool has_photos = false;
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
            takes.push_back({i, temp.filePath(QStringLiteral("photos/") + base)});
        }
        std::uint64_t needed = 0;
        for (const Take& take : takes) needed += zip.size(take.index);
        const QFileInfo live_info(live);
        if (live_info.isFile()) needed += std::uint64_t(live_info.size());  // the safety copy
        const qint64 available = QStorageInfo(_data_dir).bytesAvailable();
        if (available >= 0 && needed > std::uint64_t(available))
            throw BackupError(QStringLiteral("Geri yükleme için yeterli disk alanı yok."));
        if (has_photos) fs::create_directories(to_fs(temp.filePath(QStringLiteral("photos"))));
        for (const Take& take : takes) zip.extract(take.index, take.target);
    }

    const QString manifest_path = temp.filePath(QString::fromLatin1(MANIFEST_FILE));
    if (!QFileInfo(manifest_path).isFile())
        throw BackupError(QStringLiteral("Yedek dosyası geçersiz: manifest bulunamadı."));
    {
        QFile file(manifest_path);
        if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(manifest_path, file.errorString()));
        parse_manifest(file.readAll());
    }

    const QString new_db = temp.filePath(QString::fromLatin1(DB_MEMBER));
    const bool has_db = QFileInfo(new_db).isFile();
    // The live file is touched only by a database that SQLite reads as sound and as ours.
    if (has_db && !sound_database(new_db))
        throw BackupError(QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."));

    if (QFileInfo(live).isFile()) {
        const QString safety = free_name(
            data.filePath(QStringLiteral("varnolek_pre_restore_") + utils::now().strftime(QStringLiteral("%Y%m%d_%H%M%S"))),
            QStringLiteral(".db"));
        copy_new_file(live, safety);
        if (QFileInfo(live + QStringLiteral("-wal")).isFile())
            copy_new_file(live + QStringLiteral("-wal"), safety + QStringLiteral("-wal"));
        LOG_INFO(QStringLiteral("Current database backed up to: ") + safety);
    }

    if (has_db) {
        // The live database's companions are moved aside, not deleted, until the new file is in
        // place: a failed replace puts them back and the current database is whole again. A
        // rollback journal is moved too, since SQLite would play it into the new file.
        struct Aside {
            QString original;
            QString moved;
        };
        std::vector<Aside> aside;
        auto put_back = [&] {
            for (const Aside& a : aside) {
                std::error_code ec;
                fs::rename(to_fs(a.moved), to_fs(a.original), ec);
            }
        };
        try {
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                const QString original = live + QLatin1String(suffix);
                if (!QFileInfo::exists(original)) continue;
                const QString moved = free_name(original + QStringLiteral(".aside"), QString());
                fs::rename(to_fs(original), to_fs(moved));
                aside.push_back({original, moved});
            }
            fs::rename(to_fs(new_db), to_fs(live));
        } catch (...) {
            put_back();
            throw;
        }
        for (const Aside& a : aside) QFile::remove(a.moved);
        LOG_INFO(QStringLiteral("Database restored successfully"));
    }

    const QString extracted_photos = temp.filePath(QStringLiteral("photos"));
    if (QFileInfo(extracted_photos).isDir()) {
        const QString photos = data.filePath(QStringLiteral("photos"));
        fs::create_directories(to_fs(photos));
        const auto entries = QDir(extracted_photos).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            if (!entry.isFile()) continue;
            copy_replacing(entry.filePath(), QDir(photos).filePath(entry.fileName()));
        }
        LOG_INFO(QStringLiteral("Photos restored successfully"));
    }
    LOG_INFO(QStringLiteral("Restore completed successfully"));
}

}  // namespace varnolek::core
