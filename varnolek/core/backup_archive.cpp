// The backup archive's format: failures and their texts, the ZIP reader and writer, the manifest,
// the digest of a file and the member names no restore may follow.
#include "varnolek/core/backup_archive.h"

#include "varnolek/core/backup.h"
#include "varnolek/core/deflated_member.h"
#include "varnolek/db/engine.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/utils/file_output.h"

#include "varnolek/db/schema_check.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>

namespace varnolek::core {

namespace backup_archive {

namespace fs = std::filesystem;

// On Windows the path goes over as UTF-16, which keeps letters outside the local code page;
// elsewhere it takes the bytes QFile uses for the same name, so both libraries reach the same
// file.
fs::path to_fs(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QByteArray native_bytes(const QString& path) {
#ifdef _WIN32
    return platform::long_path_form(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

void fail(const QString& english, const QString& turkish) { throw Failure(english, turkish); }

// A BackupError hands back its own QString; a Failure is no BackupError and goes through
// exception_text like a library's exception, which is how its English text reaches the log.
QString text_of(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    return platform::exception_text(e);
}

// The cases run from the particular to the general, and the first match wins. An exception of a
// type not tested here ends in the last sentence, so no library text reaches the user.
QString user_text_of(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    if (const auto* f = dynamic_cast<const Failure*>(&e)) return f->turkish();
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return QStringLiteral("yedek bilgi dosyası (manifest) geçerli bir JSON metni değil.");
    // Asked before the SQLite and file-system cases, whose general sentences would otherwise hide
    // that the disk is full.
    if (db::is_disk_full(e)) return QString::fromUtf8(utils::DISK_FULL);
    if (dynamic_cast<const SQLite::Exception*>(&e)) return QStringLiteral("veritabanı işlemi tamamlanamadı.");
    if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) {
        // path1 is empty when the exception was raised without a path; the sentence then ends
        // without one.
        const QString path = platform::from_fs_path(fe->path1());
        return path.isEmpty() ? QStringLiteral("dosya işlemi tamamlanamadı.")
                              : QStringLiteral("dosya işlemi tamamlanamadı: ") + QDir::toNativeSeparators(path);
    }
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("yeterli bellek yok.");
    return QStringLiteral("beklenmeyen bir hata oluştu.");
}

// Callers that do not know how much they will write, such as ZipWriter, pass 0 for bytes_needed.
void fail_write(const QString& english, const QString& path, qint64 bytes_needed, const QString& system) {
    fail(english, QStringLiteral("dosya yazılamadı: %1 (%2)")
                      .arg(QDir::toNativeSeparators(path), utils::file_write_reason(path, bytes_needed, system)));
}

void fail_read(const QString& english, const QString& path) {
    fail(english, QStringLiteral("dosya okunamadı: ") + QDir::toNativeSeparators(path));
}

bool no_space_left(int system_error) {
#ifdef _WIN32
    return system_error == 112 || system_error == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
    return system_error == ENOSPC;
#endif
}

QString random_tag() {
    // 64 bits fill at most sixteen hexadecimal digits, and the zero padding keeps the length
    // fixed: the value 0xabc becomes 0000000000000abc.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString working_dir_of(const QString& backup_dir) { return QDir(backup_dir).filePath(QStringLiteral(".working")); }

bool sound_database_file(const QString& path) {
    try {
        // Full encoding turns a "?" or "#" in a folder name into %3F or %23; left bare, either
        // would end the path part of the URI. With immutable=1 SQLite takes the file as
        // unchanging, so nothing may write to it while this connection is open.
        const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        SQLite::Database db(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
        return db::is_program_database(db);
    } catch (const std::exception&) {
        // A file that cannot be opened counts as unsound too; the caller cannot tell the two
        // apart.
        return false;
    }
}

const QRegularExpression& archive_name_pattern() {
    // The dot also matches a line break, so a name that contains one is still recognised.
    static const QRegularExpression re(QStringLiteral("^varnolek_backup_.*\\.zip$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& path_separators() {
    static const QRegularExpression re(QStringLiteral("[/\\\\]"));
    return re;
}

ZipReader::ZipReader(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0) throw BackupError(QStringLiteral("Geçersiz yedek dosyası formatı."));
    int error = 0;
    za_ = zip_open(native_bytes(path).constData(), ZIP_RDONLY, &error);
    if (!za_) throw BackupError(QStringLiteral("Geçersiz yedek dosyası formatı."));
}

ZipReader::~ZipReader() {
    // zip_discard closes without writing, so reading can never alter an archive.
    if (za_) zip_discard(za_);
}

std::optional<zip_uint64_t> ZipReader::locate(const char* name) const {
    // Compares the stored bytes as they are, with no conversion and with case significant, whereas
    // name() below returns a text converted to UTF-8.
    const zip_int64_t index = zip_name_locate(za_, name, ZIP_FL_ENC_RAW);
    if (index < 0) return std::nullopt;
    return zip_uint64_t(index);
}

QString ZipReader::name(zip_uint64_t index) const {
    const char* n = zip_get_name(za_, index, ZIP_FL_ENC_GUESS);
    return n ? QString::fromUtf8(n) : QString();
}

zip_uint64_t ZipReader::size(zip_uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks which fields it filled in; without ZIP_STAT_SIZE the size means nothing. The
    // value is only what the archive declares, which read() uses as its upper bound.
    if (zip_stat_index(za_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(QStringLiteral("cannot read the size of member %1").arg(name(index)),
             QStringLiteral("arşivdeki %1 dosyasının boyutu okunamadı.").arg(name(index)));
    return st.size;
}

bool ZipReader::is_link(zip_uint64_t index) const {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) != 0) return false;
    // Unix archivers keep the file mode in the upper 16 bits, and the mask 0170000 leaves its file
    // type. Mode 0120777 gives 0120000, a symbolic link; an ordinary file's 0100644 gives 0100000
    // and is none.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000u) == 0120000u;
}

QByteArray ZipReader::read_all(zip_uint64_t index, qint64 limit) const {
    // Checked before a byte is read. As read() stops at more than the declared size, the result
    // cannot outgrow the limit either; a member of exactly the limit passes. The limit must not be
    // negative: the cast would turn -1 into the largest unsigned value and admit everything.
    if (size(index) > zip_uint64_t(limit))
        fail(QStringLiteral("member %1 is too large").arg(name(index)),
             QStringLiteral("arşivdeki %1 dosyası çok büyük.").arg(name(index)));
    QByteArray all;
    read(index, [&](const char* data, qsizetype n) { all.append(data, n); });
    return all;
}

// Overwrites an existing target. A failure part way leaves the incomplete file there, so clearing
// it away is up to the caller.
void ZipReader::extract(zip_uint64_t index, const QString& target) const {
    QFile out(target);
    const qint64 needed = qint64(size(index));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail_write(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
    read(index, [&](const char* data, qsizetype n) {
        if (out.write(data, n) != n)
            fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed,
                       out.errorString());
    });
    // QFile buffers its writes, so a full disk may show only when the buffer is flushed, after
    // every write() has reported success. Closing can fail as well, hence the error test after it.
    if (!out.flush())
        fail_write(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        fail_write(QStringLiteral("cannot close %1: %2").arg(target, out.errorString()), target, needed, out.errorString());
}

ZipWriter::ZipWriter(const QString& path) : path_(path) {
    int error = 0;
    // ZIP_TRUNCATE ignores what an existing file at this path holds; the archive starts empty.
    za_ = zip_open(native_bytes(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        // Copied into a QString first, because zip_error_fini frees the text it points to.
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail_write(QStringLiteral("cannot open %1: %2").arg(path, message), path, 0, message);
    }
}

ZipWriter::~ZipWriter() {
    // Without a successful close() the members added so far are dropped and no archive is written.
    if (za_) zip_discard(za_);
}

void ZipWriter::add_file(const QString& source, const QString& member) {
    // Offset 0 and length -1 mean the whole file. It must stay in place and unchanged until
    // close() has read it.
    zip_source_t* src = zip_source_file(za_, native_bytes(source).constData(), 0, -1);
    if (!src) fail_read(QStringLiteral("cannot read %1: %2").arg(source, QString::fromUtf8(zip_strerror(za_))), source);
    add(src, member);
}

void ZipWriter::add_deflated(const QByteArray& head, const QString& stream_path, const QString& member,
                             const DeflateResult& deflated, std::time_t mtime) {
    try {
        add_deflated_member(za_, member, stream_path, deflated, mtime, head);
    } catch (const std::runtime_error& e) {
        fail(QStringLiteral("cannot add %1: %2").arg(member, platform::exception_text(e)),
             QStringLiteral("arşive %1 eklenemedi.").arg(member));
    }
}

void ZipWriter::add_bytes(const QString& member, const QByteArray& bytes) {
    kept_.push_back(bytes);  // libzip reads the buffer only when the archive is closed
    // The final 0 leaves the buffer's ownership with kept_, which must hold it untouched until the
    // archive is closed. The destructor's body discards the archive before kept_ is destroyed, so
    // the order holds there too.
    zip_source_t* src = zip_source_buffer(za_, kept_.back().constData(), zip_uint64_t(kept_.back().size()), 0);
    if (!src) fail(QString::fromUtf8(zip_strerror(za_)), QStringLiteral("arşiv hazırlanamadı."));
    add(src, member);
}

void ZipWriter::close() {
    if (zip_close(za_) == 0) {
        // A successful zip_close has freed the handle, and the null keeps the destructor from
        // discarding it again. After a failure the handle stays valid: the error is read from it
        // below and the destructor releases it.
        za_ = nullptr;
        return;
    }
    const QString message = QString::fromUtf8(zip_strerror(za_));
    zip_error_t* error = zip_get_error(za_);
    // The system code has a meaning only for errors of type ZIP_ET_SYS, so the type is tested
    // first.
    if (zip_error_system_type(error) == ZIP_ET_SYS && no_space_left(zip_error_code_system(error)))
        fail(message, QString::fromUtf8(utils::DISK_FULL));
    // These four codes concern the sources, which are first read during close; the rest are put
    // down to writing the archive itself.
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

void ZipWriter::add(zip_source_t* src, const QString& member) {
    // Without an overwrite flag libzip refuses a second member of the same name, so a duplicate
    // ends in the failure below.
    const zip_int64_t index = zip_file_add(za_, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip owns the source only once the add has succeeded. After a refusal it must be freed
        // here; after success, even if setting the compression fails, it must not be.
        zip_source_free(src);
        fail(QStringLiteral("cannot add %1: %2").arg(member, QString::fromUtf8(zip_strerror(za_))),
             QStringLiteral("arşive %1 eklenemedi.").arg(member));
    }
    if (zip_set_file_compression(za_, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(DEFAULT_DEFLATE_LEVEL)) != 0)
        fail(QString::fromUtf8(zip_strerror(za_)), QStringLiteral("arşive %1 eklenemedi.").arg(member));
}

QByteArray manifest_bytes(const ordered_json& manifest) {
    // dump throws a JSON exception for a string that is not valid UTF-8.
    const std::string text = manifest.dump(2, ' ', false);
    return QByteArray(text.data(), qsizetype(text.size()));
}

ordered_json parse_manifest(const QByteArray& bytes) {
    // Malformed or empty text throws a JSON exception, for which user_text_of has a sentence;
    // well-formed text of another kind, such as [], reaches the check below.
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

bool unsafe_member_name(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return true;
    if (name.contains(QLatin1Char(':'))) return true;
    for (const QChar c : name)
        if (c.unicode() < 0x20) return true;
    // Whole components are compared: "photos\..\x" splits into "photos", ".." and "x" and is
    // refused, while "a..b.jpg" is a single component and passes.
    for (const QString& part : name.split(path_separators()))
        if (part == QLatin1String("..")) return true;
    return false;
}

void refuse_unsafe_members(const ZipReader& zip) {
    // This must run before any extraction, since extract() writes to whatever target it is given
    // and looks at no name.
    for (zip_uint64_t i = 0; i < zip_uint64_t(zip.count()); ++i)
        if (unsafe_member_name(zip.name(i)) || zip.is_link(i))
            throw BackupError(QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."));
}

}  // namespace backup_archive

using namespace backup_archive;

QString BackupService::_calculate_hash(const QString& file_path) {
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        fail_read(QStringLiteral("cannot read %1: %2").arg(file_path, file.errorString()), file_path);
    // sha256_of calls this reader once with a sink that feeds the digest. A file of 20000 bytes
    // typically goes over as 8192, 8192 and 3616 bytes, and the next read returns 0 and ends the
    // loop. An empty file never calls the sink and yields the digest of no data.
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

}  // namespace varnolek::core
