// The backup archive's format as the backup service's parts share it: member and folder names, the
// manifest, the digest, reading and writing the ZIP, and the failures these steps report.
#pragma once

#include "varnolek/core/backup.h"
#include "varnolek/core/parallel_deflate.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

namespace varnolek::core::backup_archive {

using nlohmann::ordered_json;

// The database's member in the archive and its file in the data folder.
inline constexpr const char* DB_MEMBER = "varnolek.db";
inline constexpr qint64 MAX_MANIFEST_BYTES = 16 * 1024 * 1024;
inline constexpr int COPY_CHUNK = 64 * 1024;

// The folders of interrupted work: the extraction folder of a restore goes whole, the working
// folder of backups once it is empty.
inline constexpr const char* RESTORE_TEMP_FOLDER = "restore_temp";
inline constexpr const char* BACKUP_WORKING_FOLDER = "backups/.working";
inline constexpr QDir::Filters EVERY_ENTRY = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

std::filesystem::path to_fs(const QString& path);

// libzip takes UTF-8 names on Windows and the file system's bytes elsewhere. It hands a Windows
// path to the system as it is, so a long one (deep OneDrive folders) goes in its \\?\ form.
QByteArray native_bytes(const QString& path);

// A failure of our own: the English text goes to the log, the Turkish one to the user.
class Failure : public std::runtime_error {
public:
    Failure(const QString& english, QString turkish)
        : std::runtime_error(english.toStdString()), turkish_(std::move(turkish)) {}
    const QString& turkish() const noexcept { return turkish_; }

private:
    QString turkish_;
};

[[noreturn]] void fail(const QString& english, const QString& turkish);

// The text of a failure for the log line.
QString text_of(const std::exception& e);

// The text of a failure for the user: our own failures say it in Turkish; a library's English
// message stays in the log and the user reads what kind of step failed.
QString user_text_of(const std::exception& e);

// A file that could not be written, with the reason in Turkish (folder, permission, disk full).
[[noreturn]] void fail_write(const QString& english, const QString& path, qint64 bytes_needed, const QString& system);
[[noreturn]] void fail_read(const QString& english, const QString& path);

// True for the system's error code of a full disk.
bool no_space_left(int system_error);

const QRegularExpression& archive_name_pattern();

// Either separator, "/" or "\": paths and member names may come from Windows.
const QRegularExpression& path_separators();

// An archive opened for reading; closed on every way out.
class ZipReader {
public:
    // Fails with "Geçersiz yedek dosyası formatı." for a file that is empty, cannot be opened or has no
    // ZIP directory (libzip alone would take an empty file for an empty archive).
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_t* get() const { return za_; }
    std::int64_t count() const { return zip_get_num_entries(za_, 0); }
    std::optional<zip_uint64_t> locate(const char* name) const;
    QString name(zip_uint64_t index) const;
    zip_uint64_t size(zip_uint64_t index) const;
    bool is_link(zip_uint64_t index) const;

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

    QByteArray read_all(zip_uint64_t index, qint64 limit) const;
    void extract(zip_uint64_t index, const QString& target) const;

private:
    zip_t* za_ = nullptr;
};

// A new ZIP archive written member by member. Members are read and compressed only by close(),
// which libzip writes through a temporary file beside the archive and renames into place.
class ZipWriter {
public:
    explicit ZipWriter(const QString& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Deflate at zlib's default level; the name stored as UTF-8.
    void add_file(const QString& source, const QString& member);
    // A member whose deflated form is ready, begun by `head` and continued in `stream_path`, copied as
    // it is; the file is read when the archive is closed.
    void add_deflated(const QByteArray& head, const QString& stream_path, const QString& member,
                      const DeflateResult& deflated, std::time_t mtime);
    void add_bytes(const QString& member, const QByteArray& bytes);
    // Reads every source and writes the archive; a file that cannot be read fails here.
    void close();

private:
    void add(zip_source_t* src, const QString& member);

    QString path_;
    zip_t* za_ = nullptr;
    std::list<QByteArray> kept_;
};

// The manifest text: two blanks of indentation, non-ASCII letters as themselves.
QByteArray manifest_bytes(const ordered_json& manifest);
ordered_json parse_manifest(const QByteArray& bytes);
std::optional<QString> manifest_text(const ordered_json& manifest, const char* key);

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

// Sixteen random hexadecimal digits: the working names of one backup or check.
QString random_tag();

// The backups' working folder: what a backup or a check writes before it is whole or while it
// checks, under names that start-up clears should the program end in between.
QString working_dir_of(const QString& backup_dir);

// Whether the database file at `path` is the program's and sound (its schema, integrity and foreign
// keys), read as it is: no locks, no journal, nothing written beside it.
bool sound_database_file(const QString& path);

// A check that could not be made, such as a working copy the disk had no room for: no verdict on
// the archive, so that it is not kept as one.
class UnfinishedCheck : public BackupError {
public:
    using BackupError::BackupError;
};

// A member name no restore may follow: absolute, with a drive letter or stream (":"), a ".."
// component (with either separator), or a control character.
bool unsafe_member_name(const QString& name);

// An archive with a link or a name that would leave its folder is refused as a whole.
void refuse_unsafe_members(const ZipReader& zip);

}  // namespace varnolek::core::backup_archive
