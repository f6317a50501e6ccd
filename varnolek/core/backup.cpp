#include "varnolek/core/backup.h"

#include "varnolek/core/deflated_member.h"
#include "varnolek/core/parallel_deflate.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/schema_check.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <zip.h>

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
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <list>
#include <filesystem>
#include <system_error>

namespace varnolek::core {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* DB_MEMBER = "varnolek.db";
constexpr qint64 MAX_MANIFEST_BYTES = 16 * 1024 * 1024;
constexpr int COPY_CHUNK = 64 * 1024;

fs::path to_fs(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// libzip takes UTF-8 names on Windows and the file system's bytes elsewhere. It hands a Windows
// path to the system as it is, so a long one (deep OneDrive folders) goes in its \\?\ form.
QByteArray native_bytes(const QString& path) {
#ifdef _WIN32
    return platform::long_path_form(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// A failure of our own: the English text goes to the log, the Turkish one to the user.
class Failure : public std::runtime_error {
public:
    Failure(const QString& english, QString turkish)
        : std::runtime_error(english.toStdString()), turkish_(std::move(turkish)) {}
    const QString& turkish() const noexcept { return turkish_; }

private:
    QString turkish_;
};

[[noreturn]] void fail(const QString& english, const QString& turkish) { throw Failure(english, turkish); }

// The text of a failure for the log line.
QString text_of(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    return platform::exception_text(e);
}

// The text of a failure for the user: our own failures say it in Turkish; a library's English
// message stays in the log and the user reads what kind of step failed.
QString user_text_of(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    if (const auto* f = dynamic_cast<const Failure*>(&e)) return f->turkish();
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return QStringLiteral("yedek bilgi dosyası (manifest) geçerli bir JSON metni değil.");
    if (db::is_disk_full(e)) return QString::fromUtf8(utils::DISK_FULL);
    if (dynamic_cast<const SQLite::Exception*>(&e)) return QStringLiteral("veritabanı işlemi tamamlanamadı.");
    if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) {
        const QString path = QString::fromStdWString(fe->path1().wstring());
        return path.isEmpty() ? QStringLiteral("dosya işlemi tamamlanamadı.")
                              : QStringLiteral("dosya işlemi tamamlanamadı: ") + QDir::toNativeSeparators(path);
    }
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("yeterli bellek yok.");
    return QStringLiteral("beklenmeyen bir hata oluştu.");
}

// A file that could not be written, with the reason in Turkish (folder, permission, disk full).
[[noreturn]] void fail_write(const QString& english, const QString& path, qint64 bytes_needed, const QString& system) {
    fail(english, QStringLiteral("dosya yazılamadı: %1 (%2)")
                      .arg(QDir::toNativeSeparators(path), utils::file_write_reason(path, bytes_needed, system)));
}
[[noreturn]] void fail_read(const QString& english, const QString& path) {
    fail(english, QStringLiteral("dosya okunamadı: ") + QDir::toNativeSeparators(path));
}

// True for the system's error code of a full disk.
bool no_space_left(int system_error) {
#ifdef _WIN32
    return system_error == 112 || system_error == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
    return system_error == ENOSPC;
#endif
}

const QRegularExpression& archive_name_pattern() {
    static const QRegularExpression re(QStringLiteral("^varnolek_backup_.*\\.zip$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Either separator, "/" or "\": paths and member names may come from Windows.
const QRegularExpression& path_separators() {
    static const QRegularExpression re(QStringLiteral("[/\\\\]"));
    return re;
}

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
            fail(QStringLiteral("cannot read the size of member %1").arg(name(index)),
                 QStringLiteral("arşivdeki %1 dosyasının boyutu okunamadı.").arg(name(index)));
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
        if (!file)
            fail(QStringLiteral("cannot open member %1: %2").arg(name(index), QString::fromUtf8(zip_strerror(za_))),
                 QStringLiteral("arşivdeki %1 dosyası açılamadı.").arg(name(index)));
        QByteArray buffer(COPY_CHUNK, Qt::Uninitialized);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                const QString message = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                fail(QStringLiteral("cannot read member %1: %2").arg(name(index), message),
                     QStringLiteral("arşivdeki %1 dosyası okunamadı (arşiv bozuk).").arg(name(index)));
            }
            if (n == 0) break;
            total += zip_uint64_t(n);
            if (total > declared) {
                zip_fclose(file);
                fail(QStringLiteral("member %1 holds more data than its entry declares").arg(name(index)),
                     QStringLiteral("arşivdeki %1 dosyası bildirilen boyuttan büyük (arşiv bozuk).").arg(name(index)));
            }
            sink(buffer.constData(), qsizetype(n));
        }
        zip_fclose(file);
    }

    QByteArray read_all(zip_uint64_t index, qint64 limit) const {
        if (size(index) > zip_uint64_t(limit))
            fail(QStringLiteral("member %1 is too large").arg(name(index)),
                 QStringLiteral("arşivdeki %1 dosyası çok büyük.").arg(name(index)));
        QByteArray all;
        read(index, [&](const char* data, qsizetype n) { all.append(data, n); });
        return all;
    }

    void extract(zip_uint64_t index, const QString& target) const {
        QFile out(target);
        const qint64 needed = qint64(size(index));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail_write(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
        read(index, [&](const char* data, qsizetype n) {
            if (out.write(data, n) != n)
                fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed,
                           out.errorString());
        });
        if (!out.flush())
            fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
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
    if (!manifest.is_object())
        fail(QStringLiteral("manifest is not a JSON object"), QStringLiteral("yedek bilgi dosyası (manifest) bir JSON nesnesi değil."));
    return manifest;
}

std::optional<QString> manifest_text(const ordered_json& manifest, const char* key) {
    const auto it = manifest.find(key);
    if (it == manifest.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// SHA-256 of everything `read` hands over, as lower-case hexadecimal. OpenSSL's digest uses the
// processor's SHA instructions where it has them: a database is hashed at disk speed.
template <typename Reader>
QString sha256_of(Reader&& read) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    auto check = [](int ok) {
        if (ok != 1) fail(QStringLiteral("SHA-256 failed"), QStringLiteral("dosyanın özeti hesaplanamadı."));
    };
    check(hash ? EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) : 0);
    read([&](const char* data, qsizetype n) { check(EVP_DigestUpdate(hash.get(), data, std::size_t(n))); });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(hash.get(), digest, &length));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex());
}

// A member name no restore may follow: absolute, with a drive letter or stream (":"), a ".."
// component (with either separator), or a control character.
bool unsafe_member_name(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return true;
    if (name.contains(QLatin1Char(':'))) return true;
    for (const QChar c : name)
        if (c.unicode() < 0x20) return true;
    for (const QString& part : name.split(path_separators()))
        if (part == QLatin1String("..")) return true;
    return false;
}

// An archive with a link or a name that would leave its folder is refused as a whole.
void refuse_unsafe_members(const ZipReader& zip) {
    for (zip_uint64_t i = 0; i < zip_uint64_t(zip.count()); ++i)
        if (unsafe_member_name(zip.name(i)) || zip.is_link(i))
            throw BackupError(QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."));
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

// The database file extracted by a restore, read as it is: no locks, no journal, no "-shm" beside it.
bool sound_database_file(const QString& path) {
    try {
        const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        SQLite::Database db(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
        return db::is_program_database(db);
    } catch (const std::exception&) {
        return false;
    }
}

// A database member held in memory, checked without writing any file. SQLite owns `image` (from
// sqlite3_malloc64) from this call on.
bool sound_database_image(unsigned char* image, std::uint64_t size) {
    if (!image || size < 100) {
        sqlite3_free(image);
        return false;
    }
    // A file written in write-ahead-log mode says so in its header; an image in memory has no log,
    // so it is read as a plain file (the member itself is unchanged, its digest already taken).
    if (image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
    try {
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        const int rc = sqlite3_deserialize(db.getHandle(), "main", image, sqlite3_int64(size), sqlite3_int64(size),
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        if (rc != SQLITE_OK) return false;  // SQLite has freed the image
        return db::is_program_database(db);
    } catch (const std::exception&) {
        return false;
    }
}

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
        // letters and digits elsewhere, eight hexadecimal digits on Windows).
        {"backups/.working",
         QRegularExpression(QStringLiteral("^(snapshot_[0-9a-f]{16}\\.db(-journal|-wal|-shm|\\.deflate)?|"
                                           "archive_[0-9a-f]{16}\\.zip(\\.([A-Za-z0-9]{6}|[0-9A-Fa-f]{8}))?)$"))},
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

// The folders of interrupted work: the extraction folder of a restore goes whole, the working
// folder of backups once it is empty.
constexpr const char* RESTORE_TEMP_FOLDER = "restore_temp";
constexpr const char* BACKUP_WORKING_FOLDER = "backups/.working";
constexpr QDir::Filters EVERY_ENTRY = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

QString random_tag() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// A new ZIP archive written member by member. Members are read and compressed only by close(),
// which libzip writes through a temporary file beside the archive and renames into place.
class ZipWriter {
public:
    explicit ZipWriter(const QString& path) : path_(path) {
        int error = 0;
        za_ = zip_open(native_bytes(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!za_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString message = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            fail_write(QStringLiteral("cannot open %1: %2").arg(path, message), path, 0, message);
        }
    }
    ~ZipWriter() {
        if (za_) zip_discard(za_);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Deflate at zlib's default level; the name stored as UTF-8.
    void add_file(const QString& source, const QString& member) {
        zip_source_t* src = zip_source_file(za_, native_bytes(source).constData(), 0, -1);
        if (!src) fail_read(QStringLiteral("cannot read %1: %2").arg(source, QString::fromUtf8(zip_strerror(za_))), source);
        add(src, member);
    }
    // A member whose deflated form is ready, begun by `head` and continued in `stream_path`, copied as
    // it is; the file is read when the archive is closed.
    void add_deflated(const QByteArray& head, const QString& stream_path, const QString& member,
                      const DeflateResult& deflated, std::time_t mtime) {
        try {
            add_deflated_member(za_, member, stream_path, deflated, mtime, head);
        } catch (const std::runtime_error& e) {
            fail(QStringLiteral("cannot add %1: %2").arg(member, platform::exception_text(e)),
                 QStringLiteral("arşive %1 eklenemedi.").arg(member));
        }
    }
    void add_bytes(const QString& member, const QByteArray& bytes) {
        kept_.push_back(bytes);  // libzip reads the buffer only when the archive is closed
        zip_source_t* src = zip_source_buffer(za_, kept_.back().constData(), zip_uint64_t(kept_.back().size()), 0);
        if (!src) fail(QString::fromUtf8(zip_strerror(za_)), QStringLiteral("arşiv hazırlanamadı."));
        add(src, member);
    }
    // Reads every source and writes the archive; a file that cannot be read fails here.
    void close() {
        if (zip_close(za_) == 0) {
            za_ = nullptr;
            return;
        }
        const QString message = QString::fromUtf8(zip_strerror(za_));
        zip_error_t* error = zip_get_error(za_);
        if (zip_error_system_type(error) == ZIP_ET_SYS && no_space_left(zip_error_code_system(error)))
            fail(message, QString::fromUtf8(utils::DISK_FULL));
        switch (zip_error_code_zip(error)) {
        case ZIP_ER_READ:
        case ZIP_ER_OPEN:
        case ZIP_ER_CHANGED:
        case ZIP_ER_NOENT:
            fail(message, QStringLiteral("yedeklenecek bir dosya okunamadı."));
        default:
            fail_write(message, path_, 0, message);
        }
    }

private:
    void add(zip_source_t* src, const QString& member) {
        const zip_int64_t index = zip_file_add(za_, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            fail(QStringLiteral("cannot add %1: %2").arg(member, QString::fromUtf8(zip_strerror(za_))),
                 QStringLiteral("arşive %1 eklenemedi.").arg(member));
        }
        if (zip_set_file_compression(za_, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(DEFAULT_DEFLATE_LEVEL)) != 0)
            fail(QString::fromUtf8(zip_strerror(za_)), QStringLiteral("arşive %1 eklenemedi.").arg(member));
    }

    QString path_;
    zip_t* za_ = nullptr;
    std::list<QByteArray> kept_;
};

QString working_dir_of(const QString& backup_dir) { return QDir(backup_dir).filePath(QStringLiteral(".working")); }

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

// ---- restoring -----------------------------------------------------------------------------------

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
// aside carry names that start-up clears, should the program end in between.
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
                fs::rename(to_fs(photo.target), to_fs(photo.aside));
            }
            fs::rename(to_fs(photo.working), to_fs(photo.target));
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
                fs::rename(to_fs(it->aside), to_fs(it->target), ec);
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
    if (!file.open(QIODevice::ReadOnly))
        fail_read(QStringLiteral("cannot read %1: %2").arg(file_path, file.errorString()), file_path);
    return sha256_of([&](auto&& sink) {
        QByteArray buffer(8192, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(buffer.data(), buffer.size());
            if (n < 0) fail_read(QStringLiteral("cannot read %1: %2").arg(file_path, file.errorString()), file_path);
            if (n == 0) break;
            sink(buffer.constData(), qsizetype(n));
        }
    });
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

        // The finished archive takes its name in one rename that never replaces another archive.
        QString archive_path = QDir(_backup_dir).filePath(name);
        for (int attempt = 0; !QFile::rename(partial_path, archive_path); ++attempt) {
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

        // The database member is read once, into memory: its digest for the manifest, its image for
        // the same soundness check that a restore makes, so nothing is written anywhere.
        const std::uint64_t declared = zip.size(*db_index);
        std::unique_ptr<unsigned char, decltype(&sqlite3_free)> image(
            static_cast<unsigned char*>(sqlite3_malloc64(std::max<std::uint64_t>(declared, 1))), &sqlite3_free);
        if (!image)
            fail(QStringLiteral("not enough memory to check a database of %1 bytes").arg(declared),
                 QStringLiteral("veritabanını denetlemek için yeterli bellek yok."));
        std::uint64_t filled = 0;
        const QString digest = sha256_of([&](auto&& sink) {
            zip.read(*db_index, [&](const char* data, qsizetype n) {
                std::memcpy(image.get() + filled, data, std::size_t(n));  // read() never exceeds `declared`
                filled += std::uint64_t(n);
                sink(data, n);
            });
        });
        const BackupError corrupt(QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."));
        for (const auto& entry : files) {
            const auto name = entry.find("name");
            if (name == entry.end() || *name != DB_MEMBER || !entry.contains("hash")) continue;
            const auto& expected = entry["hash"];
            if (!expected.is_string() || QString::fromStdString(expected.get<std::string>()) != digest) throw corrupt;
        }
        if (!sound_database_image(image.release(), filled)) throw corrupt;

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
                    fs::rename(to_fs(original), to_fs(moved));
                    aside.emplace_back(original, moved);
                }
                fs::rename(to_fs(new_db), to_fs(live));
            } catch (...) {
                for (const auto& [original, moved] : aside) {
                    std::error_code ec;
                    fs::rename(to_fs(moved), to_fs(original), ec);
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
