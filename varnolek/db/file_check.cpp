/*
 * Examines a database file before it is used and words the result for the user. The tests run from
 * the outside in: the file's presence, write access, its header, its length, and last the schema
 * as SQLite itself reads it. The first failure ends the check with a fault that holds a kind, a
 * Turkish reason for the user and an English detail. SQLite errors are sorted by fault_of(), and
 * the message functions add the paths and the steps for restoring a backup.
 */
#include "varnolek/db/file_check.h"

#include "varnolek/constants.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace varnolek::db {

namespace {

constexpr qint64 HEADER_SIZE = 100;
// The length is given because the zero byte at the end belongs to the signature; without it the
// array would stop at 15 bytes.
const QByteArray MAGIC("SQLite format 3\0", 16);

DatabaseFault damaged(const QString& reason, std::string detail) {
    return {DatabaseFault::Kind::Damaged, reason, std::move(detail)};
}

// Reads four bytes without a bounds test, so the header must already be known to hold offset + 4
// bytes; check_database_file() refuses a short header first.
quint32 header_number(const QByteArray& header, int offset) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(header.constData()) + offset);
}

QString native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

QString data_folder_of(const QString& db_path) { return QFileInfo(db_path).absolutePath(); }

QString backups_beside(const QString& db_path) {
    return QDir(data_folder_of(db_path)).filePath(QString::fromLatin1(constants::DB_BACKUP_DIR));
}

// The steps of the README's "restoring an archive by hand", with this data folder's paths.
QString restore_steps(const QString& db_path) {
    const QString name = QFileInfo(db_path).fileName();
    // Both values go into one arg() call, which replaces all the places in a single pass. Chained
    // calls would also replace a "%2" that happened to stand in the file's name.
    return QStringLiteral("Bir yedeği elle geri yüklemek için:\n"
                          "1. Programı kapatın.\n"
                          "2. %1 dosyasını (yanında varsa %1-wal ve %1-shm dosyalarıyla birlikte) veri klasörünün "
                          "dışına taşıyın; silmeyin.\n"
                          "3. En yeni yedek arşivini (varnolek_backup_….zip) açın; içindeki %1 dosyasını ve photos "
                          "klasörünü veri klasörüne (%2) çıkarın.\n"
                          "4. Programı yeniden başlatın.")
        .arg(name, QDir::toNativeSeparators(data_folder_of(db_path)));
}

}  // namespace

// No value means that no fault was found, which includes a missing file, an empty file and errors
// left for a later step to report.
std::optional<DatabaseFault> check_database_file(const QString& db_path) {
    const QFileInfo info(db_path);
    // A missing file has to leave here, because opening it with ReadWrite below would create it.
    if (!info.exists()) return std::nullopt;
    {
        // Opening for writing writes nothing; it is the only test that Windows' read-only flag,
        // its access lists and a file system mounted read-only all answer truthfully.
        QFile probe(db_path);
        if (!probe.open(QIODevice::ReadWrite))
            return DatabaseFault{DatabaseFault::Kind::ReadOnly, QStringLiteral("Program bu dosyaya yazamıyor."),
                                 "the database file cannot be opened for writing: " + probe.errorString().toStdString()};
    }
    const qint64 size = info.size();
    // SQLite takes an empty file as a new database, while the header test below would call it
    // damaged.
    if (size == 0) return std::nullopt;

    QFile file(db_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;  // the tables step will say why
    const QByteArray header = file.read(HEADER_SIZE);
    file.close();
    if (header.size() < HEADER_SIZE || !header.startsWith(MAGIC))
        return damaged(QStringLiteral("Dosya bir SQLite veritabanı değil."), "the file has no SQLite header");

    quint32 page_size = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(header.constData()) + 16);
    // The field has 16 bits and cannot hold 65536, so the file format stores that size as 1.
    if (page_size == 1) page_size = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0 and passes, while
    // 1000 & 999 is 992 and is refused.
    if (page_size < 512 || (page_size & (page_size - 1)) != 0)
        return damaged(QStringLiteral("Dosyanın başlığı bozuk."), "the header gives the page size " + std::to_string(page_size));

    // The page count of the header holds only when it was written with the change counter; while a
    // write-ahead journal holds pages, the file may lawfully be shorter than the header says.
    const quint32 pages = header_number(header, 28);
    // A writer that does not maintain the page count still moves the change counter at 24 but
    // leaves the copy at 92 behind, so unequal numbers mean the count is stale and must not be
    // used.
    const bool count_valid = pages != 0 && header_number(header, 24) == header_number(header, 92);
    const QFileInfo journal(db_path + QStringLiteral("-wal"));
    // Widened before multiplying, since 2000000 pages of 4096 bytes make 8192000000, more than 32
    // bits hold.
    const qint64 expected = qint64(pages) * page_size;
    // Only a file that is too short is a fault: 100 pages of 4096 bytes need 409600, so 400000
    // bytes are refused and 500000 pass.
    if (count_valid && !(journal.exists() && journal.size() > 0) && size < expected)
        return damaged(QStringLiteral("Dosya eksik: başlığına göre %1 bayt olmalı, %2 bayt.").arg(expected).arg(size),
                       "the file holds " + std::to_string(size) + " bytes, its header says " + std::to_string(expected));

    try {
        SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READONLY);
        // Opening alone does not read the schema; this query makes SQLite parse it, so damage
        // there shows now.
        db.execAndGet("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        // The kind comes from fault_of(), while the reason and the detail are replaced to say that
        // the schema was being read.
        if (auto fault = fault_of(e)) {
            fault->reason = QStringLiteral("Veritabanının yapısı okunamıyor.");
            fault->detail = std::string("the schema cannot be read: ") + e.what();
            return fault;
        }
        // Anything else (a lock, a file that cannot be opened) is the tables step's to report.
    }
    return std::nullopt;
}

// Gives no value for an error that is not SQLite's or does not concern the file's state, such as a
// lock, so callers can tell a faulty file from a passing failure.
std::optional<DatabaseFault> fault_of(const std::exception& error) {
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&error);
    if (!sql) return std::nullopt;
    switch (sql->getErrorCode() & 0xff) {
        case SQLITE_CORRUPT: return damaged(QStringLiteral("Veritabanının bir bölümü okunamıyor."), sql->what());
        case SQLITE_NOTADB: return damaged(QStringLiteral("Dosya bir SQLite veritabanı değil."), sql->what());
        case SQLITE_READONLY:
            return DatabaseFault{DatabaseFault::Kind::ReadOnly, QStringLiteral("Program bu dosyaya yazamıyor."), sql->what()};
        default: return std::nullopt;
    }
}

// Shows the fault's reason but not its detail, which holds the technical English text.
QString fault_message(const DatabaseFault& fault, const QString& db_path) {
    if (fault.kind == DatabaseFault::Kind::ReadOnly)
        return QStringLiteral("Veritabanı dosyası salt okunur: %1\n%2\n\n"
                              "Dosyanın \"Salt okunur\" özniteliğini kaldırın ya da bu Windows hesabına veri klasöründe "
                              "(%3) yazma izni verin; sonra programı yeniden başlatın.")
            .arg(native(db_path), fault.reason, QDir::toNativeSeparators(data_folder_of(db_path)));
    return QStringLiteral("Veritabanı dosyası bozuk: %1\n%2\n\nYedekler: %3\n%4")
        .arg(native(db_path), fault.reason, QDir::toNativeSeparators(backups_beside(db_path)), restore_steps(db_path));
}

int archives_beside(const QString& db_path) {
    // Without QDir::CaseSensitive the pattern ignores letter case, as Windows does.
    return int(QDir(backups_beside(db_path)).entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files).size());
}

// The count is passed in and not taken here, so it should come from archives_beside() for the same
// path, the folder that the text names.
QString empty_database_question(const QString& db_path, int archives) {
    return QStringLiteral("Veritabanı dosyası boş: %1\n"
                          "Yedek klasöründe (%2) %3 yedek arşivi var. Kurulum, bu verilerin hiçbiri olmadan yeni bir "
                          "veritabanı kurar.\n\n"
                          "Verilerinizi geri getirmek için \"Hayır\"ı seçin ve bir yedeği elle geri yükleyin.\n%4\n\n"
                          "Yine de yeni bir kurulum başlatılsın mı?")
        .arg(native(db_path), QDir::toNativeSeparators(backups_beside(db_path)), QString::number(archives),
             restore_steps(db_path));
}

}  // namespace varnolek::db
