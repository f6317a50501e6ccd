// Backup archives: what creation writes, what verification refuses, and the catalogue.
#include "varnolek/core/backup.h"

#include "tests/support/small_disk.h"
#include "tests/core/zip_files.h"
#include "tests/support/database_damage.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_data_dir.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <functional>

namespace varnolek::core {
namespace {

using testing::ZipMember;
using testing::read_file;
using testing::read_zip;
using testing::sha256_hex;
using testing::write_file;
using testing::write_zip;

// A database in write-ahead-log mode with the program's schema and one setting.
void make_database(const QString& path, const QString& marker = QStringLiteral("first")) {
    // The database is opened and closed within this helper. Write-ahead-log mode is recorded in
    // the file, so later connections find it set, and closing the last connection moves the log
    // into the main file. A test therefore starts with a complete main file and has to open its
    // own connection if it wants rows to stay in the log.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    testing::create_program_schema(db);
    // The marker serves as both key and value, so `setting_values` gives it back as the row's
    // value. The statement is declared after `db` and is therefore finalised before the connection
    // closes.
    SQLite::Statement insert(db, "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, '2025-03-04 10:00:00.000000')");
    insert.bind(1, marker.toStdString());
    insert.bind(2, marker.toStdString());
    insert.exec();
}

// Values come back in rowid order, which here is the order of insertion, so tests can compare
// whole lists. The file is opened read-only and must exist: a missing path throws instead of
// leaving a new empty database behind.
QStringList setting_values(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT value FROM settings ORDER BY rowid");
    QStringList values;
    while (q.executeStep()) values << QString::fromStdString(q.getColumn(0).getString());
    return values;
}

QStringList names_of(const std::vector<ZipMember>& members) {
    QStringList names;
    for (const auto& m : members) names << m.name;
    return names;
}

// Returns the data of the first member with that name. A missing member gives an empty array, just
// as an empty member would, so tests that care about the difference check `names_of` first.
QByteArray member(const std::vector<ZipMember>& members, const QString& name) {
    for (const auto& m : members)
        if (m.name == name) return m.data;
    return {};
}

// Shared ground for the backup tests. Members are built in the order they are declared, so
// `config` has to stand before `service`, which is built from it, and both need the data folder
// that the base class already holds. Tests that depend on the time set up their own FixedClock
// before calling the service.
class BackupTest : public testing::DataDirTest {
protected:
    QString db_path() const { return data_dir.file(QStringLiteral("varnolek.db")); }
    QString backups() const { return data_dir.file(QStringLiteral("backups")); }
    // Hidden files are listed too, so a leftover whose name starts with a dot shows up. Folders
    // are not, which is why tests that care about `.working` ask for it separately.
    QStringList backup_folder() const {
        return QDir(backups()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A hand-made archive in the format the service writes, dated by its manifest.
    QString hand_made(const QString& file, const std::optional<QString>& created_at,
                      const QByteArray& db = testing::program_database_bytes()) {
        // ordered_json keeps the keys in the order they are inserted, where the plain json type
        // would sort them. Size and hash are taken from the bytes passed in, so the manifest
        // agrees with the member even when `db` is damaged; only a look into the database itself
        // can then refuse the archive.
        nlohmann::ordered_json manifest = {{"version", "1.0"}};
        // With nullopt the key is left out altogether, which is a different case from a
        // `created_at` whose text is no time.
        if (created_at) manifest["created_at"] = created_at->toStdString();
        manifest["description"] = "";
        manifest["app_version"] = "1.3.0";
        manifest["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                              {"hash", sha256_hex(db).toStdString()}}};
        const QString path = QDir(backups()).filePath(file);
        write_zip(path, {{QStringLiteral("varnolek.db"), db}, {QStringLiteral("manifest.json"),
                                                                QByteArray::fromStdString(manifest.dump(2))}});
        return path;
    }

    testing::LogCapture logs;
    AppConfig config{QStringLiteral("development"), data_dir.path()};
    BackupService service{config};
};

TEST_F(BackupTest, WritesTheDatabaseAndTheManifestLastInTheirExactForm) {
    // The clock carries 250000 microseconds. They appear in the manifest as `.250000`, while the
    // file name has whole seconds only and ends in 101530.
    make_database(db_path());
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 10, 15, 30, 250000));
    const QString path = service.create_backup(QStringLiteral("Otomatik kapanış yedeği"));

    EXPECT_EQ(path, QDir(backups()).filePath(QStringLiteral("varnolek_backup_20250304_101530.zip")));
    const auto members = read_zip(path);
    ASSERT_EQ(names_of(members), (QStringList{QStringLiteral("varnolek.db"), QStringLiteral("manifest.json")}));
    const QByteArray db = member(members, QStringLiteral("varnolek.db"));
    // The manifest is compared as text, not as parsed JSON, which pins down key order, two-space
    // indentation, unescaped Turkish letters and the missing final newline. The size fills %1 and
    // the hash %2; neither brings in a percent sign, so the second arg call finds only its own
    // place.
    const QByteArray expected = QStringLiteral(
                                    "{\n"
                                    "  \"version\": \"1.0\",\n"
                                    "  \"created_at\": \"2025-03-04T10:15:30.250000\",\n"
                                    "  \"description\": \"Otomatik kapanış yedeği\",\n"
                                    "  \"app_version\": \"1.3.0\",\n"
                                    "  \"files\": [\n"
                                    "    {\n"
                                    "      \"name\": \"varnolek.db\",\n"
                                    "      \"type\": \"database\",\n"
                                    "      \"size\": %1,\n"
                                    "      \"hash\": \"%2\"\n"
                                    "    }\n"
                                    "  ]\n"
                                    "}")
                                    .arg(db.size())
                                    .arg(sha256_hex(db))
                                    .toUtf8();
    EXPECT_EQ(member(members, QStringLiteral("manifest.json")), expected);
    // In ZIP's numbering method 8 is deflate and 0 is stored, so this fails if a member, the small
    // manifest included, is written uncompressed.
    for (const auto& entry : testing::central_directory(path)) EXPECT_EQ(entry.method, 8) << entry.name.toStdString();
    EXPECT_EQ(backup_folder(), QStringList{QStringLiteral("varnolek_backup_20250304_101530.zip")});  // no snapshot left

    // The member is a whole database on its own, without any journal beside it.
    const QString extracted = data_dir.file(QStringLiteral("extracted.db"));
    write_file(extracted, db);
    EXPECT_EQ(setting_values(extracted), QStringList{QStringLiteral("first")});

    EXPECT_TRUE(logs.contains(QStringLiteral("Creating backup: varnolek_backup_20250304_101530.zip")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Backup created successfully: varnolek_backup_20250304_101530.zip (")));
}

TEST_F(BackupTest, AWholeSecondManifestTimeHasNoFractionAndAnEmptyDescriptionStays) {
    make_database(db_path());
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 10, 15, 30));
    const auto manifest = nlohmann::ordered_json::parse(
        member(read_zip(service.create_backup()), QStringLiteral("manifest.json")).toStdString());
    // Zero microseconds drop the fraction entirely; the text does not end in `.000000`. The
    // description is compared with an empty string, so a JSON null would fail here.
    EXPECT_EQ(manifest["created_at"], "2025-03-04T10:15:30");
    EXPECT_EQ(manifest["description"], "");
}

struct FolderCase {
    // Each row says which folders exist, whether logs are asked for, and what the archive must
    // then hold. `members` leaves out the database and the manifest and has to be written in
    // sorted order, because the test sorts the names it found before comparing.
    const char* name;
    bool photos_folder;
    bool logs_folder;
    bool include_logs;
    QStringList members;
    const char* files;  // the manifest's "files" without the database entry, as compact JSON
};

// GoogleTest finds this function through the type's namespace and prints the row's name in
// messages, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class BackupFolders : public BackupTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(BackupFolders, TakeDirectFilesOfPhotosAndLogFilesOnlyWhenAsked) {
    const FolderCase& c = GetParam();
    make_database(db_path());
    if (c.photos_folder) {
        QDir().mkpath(data_dir.file(QStringLiteral("photos")));
        // Two files lie directly in the folder and one in a subfolder. The expected count of 2
        // holds only if `sub/inner.jpg` is neither archived nor counted. The name with a Turkish
        // letter is there for the flag check further down.
        write_file(data_dir.file(QStringLiteral("photos/a.jpg")), "A");
        write_file(data_dir.file(QStringLiteral("photos/şekil.png")), "S");
        write_file(data_dir.file(QStringLiteral("photos/sub/inner.jpg")), "I");
    }
    if (c.logs_folder) {
        // `OLD.LOG` must be taken and `notes.txt` must not, so the suffix is matched without
        // regard to case and other files in the folder are passed over. That gives the count of 2
        // for logs.
        write_file(data_dir.file(QStringLiteral("logs/varnolek_2025-03-04.log")), "L1");
        write_file(data_dir.file(QStringLiteral("logs/OLD.LOG")), "L2");
        write_file(data_dir.file(QStringLiteral("logs/notes.txt")), "N");
    }
    const QString path = service.create_backup(QString(), c.include_logs);
    QStringList members = names_of(read_zip(path));
    // These two positions are asserted before they are cut off: mid(1, size - 2) drops the first
    // and last name. An archive of four members leaves two to compare, and one of two leaves an
    // empty list.
    ASSERT_EQ(members.first(), QStringLiteral("varnolek.db"));
    ASSERT_EQ(members.last(), QStringLiteral("manifest.json"));
    members = members.mid(1, members.size() - 2);
    members.sort();  // the folder's own listing order decides among them
    EXPECT_EQ(members, c.members);

    auto manifest = nlohmann::ordered_json::parse(member(read_zip(path), QStringLiteral("manifest.json")).toStdString());
    auto files = manifest["files"];
    // The first entry describes the database, whose size and hash are checked elsewhere. Without
    // it the rest is the same on every run and can be compared as compact JSON, key order
    // included.
    files.erase(files.begin());
    EXPECT_EQ(files.dump(), c.files);

    for (const auto& entry : testing::central_directory(path)) {
        if (entry.name == QStringLiteral("photos/şekil.png")) {
            // Bit 0x0800 of a ZIP entry's flags declares its name to be UTF-8. Without it a reader
            // may take the bytes for an older code page and unpack the file under a garbled name.
            EXPECT_TRUE(entry.flags & 0x0800);
        }
        // Every member deflated at zlib's default level: its option bits say neither fast nor maximum.
        EXPECT_EQ(entry.method, 8) << entry.name.toStdString();
        EXPECT_EQ(entry.flags & 0x0006, 0) << entry.name.toStdString();
    }
}

// The `photos` row has a logs folder on disk but does not ask for it, so nothing of it may appear.
// The last row asks for logs where there is no folder and expects no manifest entry at all. The
// row names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Groups, BackupFolders,
    ::testing::Values(
        FolderCase{"no_folders", false, false, false, {}, "[]"},
        FolderCase{"photos",
                   true,
                   true,
                   false,
                   {QStringLiteral("photos/a.jpg"), QStringLiteral("photos/şekil.png")},
                   R"([{"name":"photos","type":"directory","count":2}])"},
        FolderCase{"photos_and_logs",
                   true,
                   true,
                   true,
                   {QStringLiteral("logs/OLD.LOG"), QStringLiteral("logs/varnolek_2025-03-04.log"),
                    QStringLiteral("photos/a.jpg"), QStringLiteral("photos/şekil.png")},
                   R"([{"name":"photos","type":"directory","count":2},{"name":"logs","type":"directory","count":2}])"},
        FolderCase{"logs_asked_without_folder", false, false, true, {}, "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, AnEmptyPhotosFolderGivesACountOfZero) {
    make_database(db_path());
    // A folder that exists but is empty still gets its manifest entry, with a count of 0, while a
    // missing folder gets none, as the `no_folders` row shows. The entry is read at index 1
    // because the database entry comes first.
    QDir().mkpath(data_dir.file(QStringLiteral("photos")));
    const auto members = read_zip(service.create_backup());
    EXPECT_EQ(names_of(members), (QStringList{QStringLiteral("varnolek.db"), QStringLiteral("manifest.json")}));
    const auto manifest = nlohmann::ordered_json::parse(member(members, QStringLiteral("manifest.json")).toStdString());
    EXPECT_EQ(manifest["files"][1].dump(), R"({"name":"photos","type":"directory","count":0})");
}

TEST_F(BackupTest, ACommitStillOnlyInTheWriteAheadLogIsInTheBackup) {
    make_database(db_path());
    // This connection has to stay open until the backup is made. If it closed as the last one,
    // SQLite would move the log into the main file and the test would no longer show anything.
    // Setting the automatic checkpoint to 0 keeps a commit from doing the same.
    SQLite::Database open(db_path().toStdString(), SQLite::OPEN_READWRITE);
    open.exec("PRAGMA wal_autocheckpoint=0");
    open.exec("INSERT INTO settings (key, value, updated_at) VALUES ('log', 'in the log only', '2025-03-04 10:00:00.000000')");
    // The premise: the change sits in the log and the main file does not hold it yet.
    ASSERT_GT(QFileInfo(db_path() + QStringLiteral("-wal")).size(), 0);
    const QString main_copy = data_dir.file(QStringLiteral("main_file_only.db"));
    QFile::copy(db_path(), main_copy);
    // The copy has another name and no `-wal` file beside it, so SQLite sees the main file alone.
    // Only `first` being there proves that the second row can reach the backup only by way of the
    // log.
    EXPECT_EQ(setting_values(main_copy), QStringList{QStringLiteral("first")});

    const auto members = read_zip(service.create_backup());
    const QString extracted = data_dir.file(QStringLiteral("extracted.db"));
    write_file(extracted, member(members, QStringLiteral("varnolek.db")));
    EXPECT_EQ(setting_values(extracted), (QStringList{QStringLiteral("first"), QStringLiteral("in the log only")}));
}

// The database is copied in steps while what is copied is deflated: the member is, byte for byte, the
// copy that SQLite's backup makes in a single step, and it deflates about as small as one zlib stream.
TEST_F(BackupTest, TheDatabaseMemberIsTheSingleStepCopyAndAsSmallAsOneStream) {
    make_database(db_path());
    SQLite::Database open(db_path().toStdString(), SQLite::OPEN_READWRITE);
    open.exec("PRAGMA wal_autocheckpoint=0");  // much of it only in the write-ahead log
    // Generates 40000 rows that mix repeated words with random hex digits, so the data deflates
    // well but not to almost nothing. Together with the row from `make_database` that makes the
    // 40001 values counted below.
    open.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
              "INSERT INTO settings (key, value, updated_at) SELECT 'k' || i, "
              "printf('%08d tüfek şarjör dürbün %s kılıf teslim %d depo birim sicil aktif', i, hex(randomblob(12)), "
              "i * 7919 % 100003), '2025-03-04 10:00:00.000000' FROM n");

    const QString archive = service.create_backup();
    const QByteArray db = member(read_zip(archive), QStringLiteral("varnolek.db"));
    // 4 << 20 is 4194304 bytes, which 40000 rows pass once they average about 105 bytes. A smaller
    // database might be copied in one step and the comparison would then prove nothing.
    ASSERT_GT(db.size(), 4 << 20) << "the copy takes several steps";

    const QString single_step = data_dir.file(QStringLiteral("single_step.db"));
    {
        // Both connections live only in this block, so the target is closed before its bytes are
        // read below. The target comes first in the Backup constructor, and -1 asks for all
        // remaining pages in one step, after which SQLITE_DONE reports a finished copy.
        SQLite::Database source(db_path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Database target(single_step.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        ASSERT_EQ(SQLite::Backup(target, source).executeStep(-1), SQLITE_DONE);
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays, several megabytes
    // each, when they differ.
    EXPECT_TRUE(db == read_file(single_step)) << "the member differs from the single-step copy";
    EXPECT_EQ(setting_values(single_step).size(), 40001);

    // compressBound gives the largest size the result can take. compress2 reads `one_stream` as
    // the room available and overwrites it with the length actually used, so from there on it is
    // the compressed size, while `stream` keeps its larger allocation.
    uLongf one_stream = compressBound(uLong(db.size()));
    QByteArray stream(qsizetype(one_stream), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &one_stream,
                        reinterpret_cast<const Bytef*>(db.constData()), uLong(db.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    int error = 0;
    // libzip is asked directly because the compressed size is needed, not the data. zip_stat
    // copies the numbers into `st`, so they stay usable after zip_discard has closed the archive
    // without writing.
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    zip_stat_init(&st);
    ASSERT_EQ(zip_stat(za, "varnolek.db", 0, &st), 0);
    zip_discard(za);
    // Deflating in pieces may cost at most one percent over a single stream: if that stream takes
    // 2000000 bytes, the member has to stay under 2020000.
    EXPECT_LT(double(st.comp_size), double(one_stream) * 1.01);
}

TEST_F(BackupTest, FailuresLeaveNothingBehindAndCarryTheirCause) {
    // No database: refused before any file is made.
    try {
        service.create_backup();
        FAIL() << "no error";
    } catch (const BackupError& e) {
        // The user's message is a fixed prefix followed by the cause, and the log line below
        // carries the same cause after its own English prefix.
        EXPECT_EQ(e.message(), QStringLiteral("Yedekleme başarısız: Veritabanı dosyası bulunamadı."));
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("Backup failed: Veritabanı dosyası bulunamadı.")));
    EXPECT_TRUE(backup_folder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(db_path()));  // nothing created an empty database

    // A file that is no database fails at the snapshot, after the archive was begun.
    write_file(db_path(), QByteArray(4096, 'x'));
    try {
        service.create_backup();
        FAIL() << "no error";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Yedekleme başarısız: "))) << e.message().toStdString();
        // Only the presence of some cause after the prefix is checked, not its wording. An empty
        // cause would leave the user with the bare prefix and fail here.
        EXPECT_GT(e.message().size(), QStringLiteral("Yedekleme başarısız: ").size());
    }
    EXPECT_TRUE(backup_folder().isEmpty()) << backup_folder().join(',').toStdString();
}

// Wherever the disk runs full (the snapshot, its deflated form, the archive), the message says so in
// Turkish, SQLite's and the system's own words go only to the log, and nothing is left behind.
TEST_F(BackupTest, AFullDiskIsNamedAtEveryStepAndLeavesNothing) {
    // The disk holds 16 MiB. The data folder lies on it, so the database, the backups folder and
    // the working files all draw on the same free space that `leave_free` sets.
    testing::SmallDisk disk(16 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("veri"));
    QDir().mkpath(folder);
    const QString db = QDir(folder).filePath(QStringLiteral("varnolek.db"));
    make_database(db);
    {
        // Each row holds 600 hex digits of random data, so 3000 rows come to roughly 1.8 MB. Hex
        // text deflates to about half, which keeps the archive clearly smaller than the database
        // while still large enough to run out of room partway.
        SQLite::Database filled(db.toStdString(), SQLite::OPEN_READWRITE);
        filled.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO settings (key, value, updated_at) SELECT 'k' || i, hex(randomblob(300)), "
                    "'2025-03-04 10:00:00.000000' FROM n");
        // Moves the log into the main file and cuts the log to zero length. Only then does the
        // file's size stand for the whole database, and the log takes no space of its own.
        filled.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    BackupService on_disk(AppConfig(QStringLiteral("development"), folder));
    const QString backups = on_disk.get_backup_dir();
    const qint64 db_size = QFileInfo(db).size();
    qint64 archive_size = 0;
    {
        // A first backup with ample room measures how large the archive gets. It is removed again
        // because the loop below expects an empty backups folder after each failure.
        disk.leave_free(8 << 20);
        const QString made = on_disk.create_backup();
        archive_size = QFileInfo(made).size();
        ASSERT_TRUE(QFile::remove(made));
    }
    ASSERT_GT(db_size, archive_size);

    // The sizes are chosen to stop the work at different points. With a database of 2 MB and an
    // archive of 1 MB they are 16 KiB, 1 MB, 2.5 MB and 3.5 MB: no room to speak of, half the
    // snapshot, the snapshot and half its deflated form, then both of these and half the archive.
    // All three together would need 4 MB.
    for (const qint64 free : {qint64(16 << 10), db_size / 2, db_size + archive_size / 2, db_size + archive_size * 3 / 2}) {
        disk.leave_free(free);
        try {
            on_disk.create_backup();
            // ADD_FAILURE records the unexpected success and lets the loop go on, where FAIL would
            // end the test and leave the remaining sizes untried.
            ADD_FAILURE() << "made with " << free << " bytes free";
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Yedekleme başarısız: "))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Diskte yeterli boş alan yok."))) << e.message().toStdString();
            // SQLite's own text for this condition reads "database or disk is full", so the word
            // `full` in the message would mean that its English had reached the user.
            EXPECT_FALSE(e.message().contains(QStringLiteral("full"))) << e.message().toStdString();
        }
        // AllEntries includes folders, so a working folder left behind counts as well as a file.
        EXPECT_TRUE(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << free;
    }
}

// Where files may grow no further (no rights needed, so this runs everywhere): an error, the
// archives made before byte for byte, nothing else left.
TEST_F(BackupTest, AFileSizeLimitFailsTheBackupAndKeepsTheArchivesBefore) {
    make_database(db_path());
    const QString earlier = service.create_backup(QStringLiteral("önceki"));
    const QByteArray earlier_bytes = read_file(earlier);
    const QStringList before = backup_folder();
    // A limit of one byte stops the first real write, and half the database's size stops the work
    // after part of the copy has been written.
    for (const qint64 limit : {qint64(1), QFileInfo(db_path()).size() / 2}) {
        QString message;
        {
            // `limited` ends with this block, before the checks run, and the message is carried
            // out in a string. If no error is thrown, the string stays empty and the prefix check
            // below fails, so an unexpected success is caught too.
            testing::FileSizeLimit limited(limit);
            if (!limited.active()) GTEST_SKIP() << "the size of written files cannot be limited here";
            try {
                service.create_backup();
            } catch (const BackupError& e) {
                message = e.message();
            }
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Yedekleme başarısız: "))) << limit << ": " << message.toStdString();
        EXPECT_EQ(backup_folder(), before) << limit;
        EXPECT_FALSE(QFileInfo::exists(QDir(backups()).filePath(QStringLiteral(".working")))) << limit;
        EXPECT_EQ(read_file(earlier), earlier_bytes) << limit;
    }
}

TEST_F(BackupTest, TwoBackupsInOneSecondKeepBothArchives) {
    make_database(db_path());
    // Both calls see the same time. The 900000 microseconds are cut off, not rounded, so the first
    // archive is named 101530; the second finds that name taken and gets the next second, 101531.
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 10, 15, 30, 900000));
    const QString first = service.create_backup(QStringLiteral("bir"));
    const QString second = service.create_backup(QStringLiteral("iki"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("varnolek_backup_20250304_101530.zip"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("varnolek_backup_20250304_101531.zip"));
    // Reading the descriptions back shows that each file still holds its own backup. The names
    // alone would not reveal a second archive written over the first.
    EXPECT_EQ(service.verify_backup(first).description, QStringLiteral("bir"));
    EXPECT_EQ(service.verify_backup(second).description, QStringLiteral("iki"));
}

TEST_F(BackupTest, WritesUnderWorkingNamesAndLeavesNoWorkingFolder) {
    make_database(db_path());
    const QString working = QDir(backups()).filePath(QStringLiteral(".working"));
    service.create_backup();
    EXPECT_FALSE(QFileInfo::exists(working));
    // A backup that fails after its snapshot was begun leaves no working file either.
    write_file(db_path(), QByteArray(4096, 'x'));
    EXPECT_THROW(service.create_backup(), BackupError);
    // The one file left is the archive from the successful call. The failed call neither added one
    // nor took the earlier one away.
    EXPECT_EQ(backup_folder().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(working));
}

TEST_F(BackupTest, AtStartOnlyTheProgramsOwnLeftoversAreRemoved) {
    const QDir b(backups());
    const QDir working(b.filePath(QStringLiteral(".working")));
    QDir().mkpath(working.path());
    // Names in the working folder are a kind, an underscore and sixteen hex digits, with SQLite's
    // `-journal` or one of two endings added: a dot and six letters or digits, or a dot and eight
    // hex digits. The same two endings after an archive's name mark leftovers directly in the
    // backups folder.
    const QStringList leftovers = {
        working.filePath(QStringLiteral("snapshot_00ff00ff00ff00ff.db")),
        working.filePath(QStringLiteral("snapshot_00ff00ff00ff00ff.db-journal")),
        working.filePath(QStringLiteral("archive_00ff00ff00ff00ff.zip")),
        working.filePath(QStringLiteral("archive_00ff00ff00ff00ff.zip.Ab12Cd")),
        working.filePath(QStringLiteral("archive_00ff00ff00ff00fe.zip.0a1b2c3d")),  // libzip's form on Windows
        working.filePath(QStringLiteral("check_00ff00ff00ff00ff.db")),  // the copy of a check
        working.filePath(QStringLiteral("check_00ff00ff00ff00ff.db-journal")),
        b.filePath(QStringLiteral(".snapshot_3fa9c.db")),
        b.filePath(QStringLiteral("varnolek_backup_20250304_101530.zip.x7Yz9Q")),
        b.filePath(QStringLiteral("varnolek_backup_20250304_101530.zip.00c0ffee")),
        b.filePath(QStringLiteral("varnolek_backup_20250304_101531.zip")),  // empty: a claimed name, never written
    };
    const QStringList photo_leftovers = {
        data_dir.file(QStringLiteral("photos/S-1.jpg.restoring")),      // a restore's working copy
        data_dir.file(QStringLiteral("photos/S-1.jpg.old.restoring")),  // a photo a restore set aside
        data_dir.file(QStringLiteral("photos/S-2.png.part")),           // a person's photo being stored
    };
    // The file named 101531.zip is written empty and the rest get content. Being empty is what
    // makes an archive name a leftover: 101532.zip in the list below has content and must stay.
    for (const QString& path : leftovers + photo_leftovers)
        write_file(path, path.endsWith(QStringLiteral("101531.zip")) ? "" : "piece");
    // This folder goes as a whole, with whatever lies in it, and is reported as one removal.
    write_file(data_dir.file(QStringLiteral("restore_temp/varnolek.db")), "extracted");
    // Near misses that must survive, each differing from a leftover in one respect: nine
    // characters after the dot where eight are allowed, a working name in the wrong folder, a
    // shared beginning such as `restore_temp.txt`, or `restoring` as the name and not the ending.
    const QStringList foreign = {
        working.filePath(QStringLiteral("notes.txt")),
        working.filePath(QStringLiteral("archive_00ff00ff00ff00ff.zip.0a1b2c3d4")),  // neither of libzip's forms
        b.filePath(QStringLiteral("varnolek_backup_20250304_101532.zip")),  // an archive, even a damaged one
        b.filePath(QStringLiteral("snapshot_00ff00ff00ff00ff.db")),         // a working name outside its folder
        b.filePath(QStringLiteral("varnolek_backup_kopya.zip")),
        data_dir.file(QStringLiteral("varnolek.db")),
        data_dir.file(QStringLiteral("varnolek_pre_restore_20250304_101530.db")),
        data_dir.file(QStringLiteral("restore_temp.txt")),
        data_dir.file(QStringLiteral("photos/S-1.jpg")),
        data_dir.file(QStringLiteral("photos/restoring.jpg")),
    };
    // The `kopya` archive is empty and must still be kept. An empty file counts as a claimed name
    // only when the name also has the date and time form that the service writes.
    for (const QString& path : foreign) write_file(path, path.endsWith(QStringLiteral("kopya.zip")) ? "" : "mine");

    const QStringList removed = BackupService::remove_leftovers(data_dir.path());

    for (const QString& path : leftovers + photo_leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data_dir.file(QStringLiteral("restore_temp"))));
    for (const QString& path : foreign) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // Eleven leftovers, three beside the photos and the restore_temp folder make 15. The working
    // folder is not among them yet, because two foreign files still lie in it.
    EXPECT_EQ(removed.size(), leftovers.size() + photo_leftovers.size() + 1);
    for (const QString& path : removed)
        EXPECT_TRUE(logs.contains(QStringLiteral("Removed leftover of interrupted work: ") + path)) << path.toStdString();
    // Nothing left: a second start removes and logs nothing.
    logs.clear();
    EXPECT_TRUE(BackupService::remove_leftovers(data_dir.path()).isEmpty());
    EXPECT_TRUE(logs.messages().isEmpty());
    // The working folder itself goes once nothing of anyone's is in it.
    ASSERT_TRUE(QFile::remove(working.filePath(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(QFile::remove(working.filePath(QStringLiteral("archive_00ff00ff00ff00ff.zip.0a1b2c3d4"))));
    // With both foreign files gone the folder is empty, so it is removed and is itself the single
    // path reported.
    EXPECT_EQ(BackupService::remove_leftovers(data_dir.path()), QStringList{working.path()});
    EXPECT_FALSE(QFileInfo::exists(working.path()));
}

TEST(FormatSize, OneDecimalRoundedHalfToEven) {
    // 1280 bytes are 1.25 KB and become 1.2, while 3840 are 3.75 KB and become 3.8: ties go to the
    // even digit. The unit is chosen before rounding, so 1048575 stays in KB and reads 1024.0. TB
    // is the largest unit, which is why 2LL << 50 gives 2048.0 TB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0 B"},          {1023, "1023.0 B"},       {1024, "1.0 KB"},
        {1280, "1.2 KB"},      {1536, "1.5 KB"},         {3840, "3.8 KB"},
        {1048575, "1024.0 KB"}, {1LL << 40, "1.0 TB"},   {2LL << 50, "2048.0 TB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(BackupService::_format_size(size), QString::fromLatin1(text)) << size;
}

// --- verification ---------------------------------------------------------------------------

struct VerifyCase {
    const char* name;
    std::vector<ZipMember> members;  // empty: see `raw`
    QByteArray raw;                  // the file's bytes when it is no ZIP written by libzip
    QString message;                 // expected BackupError text; empty: verifies
    QString log;                     // the error line's start, for a failure that is logged
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

// Builds only the manifest's bytes, with a digest that fits `db`. An override replaces the digest
// as given, and an empty one means none, so an empty hash cannot be tested through this parameter.
QByteArray manifest_for(const QByteArray& db, const std::string& hash_override = {}) {
    nlohmann::ordered_json m = {{"version", "1.0"}, {"created_at", "2025-03-04T10:15:30"}, {"description", "d"},
                                {"app_version", "1.3.0"}};
    m["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                   {"hash", hash_override.empty() ? sha256_hex(db).toStdString() : hash_override}}};
    return QByteArray::fromStdString(m.dump(2));
}

// GoogleTest calls this while it generates the parameters, before a fixture exists, so the rows
// are built from free functions alone and the archives are written later by the test body.
std::vector<VerifyCase> verify_cases() {
    const QByteArray db = testing::program_database_bytes();
    // Plain text that SQLite cannot open. Paired with its own correct digest it gets past the hash
    // comparison, which leaves the check of the database itself to refuse it.
    const QByteArray not_a_database = "the database";
    const QString corrupt = QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız.");
    const QString failed = QStringLiteral("Yedek doğrulama başarısız: ");
    const QString not_json = failed + QStringLiteral("yedek bilgi dosyası (manifest) geçerli bir JSON metni değil.");
    const QString bad_list = failed + QStringLiteral("yedek bilgi dosyasındaki (manifest) dosya listesi geçersiz.");
    const QString logged = QStringLiteral("Backup verification failed: ");
    // Some rows fix the order of the checks: a broken manifest is reported even when the database
    // is missing too. Others fix their strictness: a manifest inside a folder does not count, and
    // an upper-case digest is no match. An empty `files` list passes with a sound database but not
    // with a bad one, so the database is checked even without a digest.
    return {
        {"text_file", {}, "just text, not an archive", QStringLiteral("Geçersiz yedek dosyası formatı."), {}},
        {"empty_file", {}, QByteArray(), QStringLiteral("Geçersiz yedek dosyası formatı."), {}},
        {"no_manifest", {{QStringLiteral("varnolek.db"), db}}, {},
         QStringLiteral("Yedek dosyası geçersiz: manifest bulunamadı."), {}},
        {"manifest_in_a_folder", {{QStringLiteral("x/manifest.json"), manifest_for(db)}, {QStringLiteral("varnolek.db"), db}},
         {}, QStringLiteral("Yedek dosyası geçersiz: manifest bulunamadı."), {}},
        {"no_database", {{QStringLiteral("manifest.json"), manifest_for(db)}}, {},
         QStringLiteral("Yedek dosyası geçersiz: veritabanı bulunamadı."), {}},
        {"replaced_database", {{QStringLiteral("varnolek.db"), "another"}, {QStringLiteral("manifest.json"), manifest_for(db)}},
         {}, corrupt, {}},
        {"upper_case_hash",
         {{QStringLiteral("varnolek.db"), db},
          {QStringLiteral("manifest.json"), manifest_for(db, sha256_hex(db).toUpper().toStdString())}},
         {}, corrupt, {}},
        // The digest matches, but the restore would refuse what it vouches for.
        {"digest_of_no_database",
         {{QStringLiteral("varnolek.db"), not_a_database}, {QStringLiteral("manifest.json"), manifest_for(not_a_database)}},
         {}, corrupt, {}},
        {"no_database_element_and_no_database",
         {{QStringLiteral("varnolek.db"), not_a_database}, {QStringLiteral("manifest.json"), R"({"files": []})"}},
         {}, corrupt, {}},
        {"link_member",
         {{QStringLiteral("varnolek.db"), db}, {QStringLiteral("manifest.json"), manifest_for(db)},
          {QStringLiteral("photos/x.jpg"), "/etc/passwd", true}},
         {}, QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."), {}},
        // Failures of the reader: the user reads Turkish, the log keeps the parser's English.
        {"broken_manifest_wins_over_missing_database", {{QStringLiteral("manifest.json"), "{not json"}}, {}, not_json,
         logged + QStringLiteral("[json.exception.parse_error")},
        {"manifest_not_an_object", {{QStringLiteral("manifest.json"), "[1, 2]"}, {QStringLiteral("varnolek.db"), db}}, {},
         failed + QStringLiteral("yedek bilgi dosyası (manifest) bir JSON nesnesi değil."),
         logged + QStringLiteral("manifest is not a JSON object")},
        {"files_not_a_list",
         {{QStringLiteral("manifest.json"), R"({"files": {"name": "varnolek.db"}})"}, {QStringLiteral("varnolek.db"), db}},
         {}, bad_list, logged + QStringLiteral("manifest \"files\" is not a list")},
        {"manifest_not_utf8", {{QStringLiteral("manifest.json"), "{\"description\": \"\xff\"}"}, {QStringLiteral("varnolek.db"), db}},
         {}, not_json, logged + QStringLiteral("[json.exception")},
        {"no_database_element_passes",
         {{QStringLiteral("varnolek.db"), db}, {QStringLiteral("manifest.json"), R"({"version": "1.0", "files": []})"}},
         {}, QString(), {}},
    };
}

class VerifyBackup : public BackupTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyBackup, RefusesWithItsSentence) {
    const VerifyCase& c = GetParam();
    const QString path = QDir(backups()).filePath(QStringLiteral("varnolek_backup_20250304_101530.zip"));
    // An empty member list means that the bytes in `raw` are written as they are. That is how the
    // text file and the empty file, neither of them a ZIP, come to stand under an archive's name.
    if (c.members.empty()) write_file(path, c.raw);
    else write_zip(path, c.members);
    if (c.message.isEmpty()) {
        EXPECT_TRUE(service.verify_backup(path).is_valid);
        return;
    }
    try {
        service.verify_backup(path);
        FAIL() << "verified";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), c.message);
    }
    const QStringList errors = logs.messages(utils::LogLevel::Error);
    // Ordinary refusals must leave no error line, while a manifest that cannot be read must leave
    // exactly one. The count is asserted first because front() on an empty list is not allowed.
    // Only the line's start is compared, as the parser's own wording follows it.
    if (c.log.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    } else {
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().startsWith(c.log)) << errors.front().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, VerifyBackup, ::testing::ValuesIn(verify_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, VerifyReportsTheManifestAndTheGroupsCount) {
    make_database(db_path());
    const QString missing = QDir(backups()).filePath(QStringLiteral("varnolek_backup_gone.zip"));
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the sentence and throws again, so EXPECT_THROW still sees
                // the exception. A call that returned normally would fail the outer check.
                service.verify_backup(missing);
            } catch (const BackupError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Yedek dosyası bulunamadı."));
                throw;
            }
        },
        BackupError);

    // Five microseconds have to be padded to six digits, giving `.000005` in the time checked
    // below.
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 10, 15, 30, 5));
    const BackupInfo alone = service.verify_backup(service.create_backup(QStringLiteral("açıklama")));
    // The count is of manifest entries, not of files: 1 for the database alone, 2 with the photos
    // folder and 3 when logs are asked for as well. Both folders are created empty below and still
    // count.
    EXPECT_EQ(alone.file_count, 1);
    EXPECT_EQ(alone.version, QStringLiteral("1.0"));
    EXPECT_EQ(alone.created_at, QStringLiteral("2025-03-04T10:15:30.000005"));
    EXPECT_EQ(alone.description, QStringLiteral("açıklama"));
    EXPECT_EQ(alone.app_version, QStringLiteral("1.3.0"));
    EXPECT_EQ(alone.filename, QStringLiteral("varnolek_backup_20250304_101530.zip"));
    EXPECT_EQ(alone.backup_size, QFileInfo(alone.path).size());

    QDir().mkpath(data_dir.file(QStringLiteral("photos")));
    QDir().mkpath(data_dir.file(QStringLiteral("logs")));
    // Moving the clock on gives each backup its own second, so its name does not depend on how a
    // taken name is resolved.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(service.verify_backup(service.create_backup()).file_count, 2);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(service.verify_backup(service.create_backup(QString(), true)).file_count, 3);
}

// A program database of a few hundred rows in write-ahead-log mode, damaged by `damage` once it is
// closed: the bytes of an archive's database member whose digest the manifest then vouches for.
QByteArray damaged_database(const std::function<void(const QString&)>& damage) {
    // The folder and the file in it vanish when the function returns, so the bytes are read into
    // the result first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.db"));
    {
        // The block closes the connection before the damage is done. Closing moves the log into
        // the main file, so the damage hits the final pages, no log is left that could cover it,
        // and `read_file` gets the whole database.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode=WAL");
        testing::create_program_schema(db);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                "INSERT INTO settings (key, value, updated_at) SELECT 'k' || i, hex(randomblob(100)), "
                "'2025-03-04 10:00:00.000000' FROM n");
    }
    // An empty function means no damage and gives the sound database of the first case.
    if (damage) damage(path);
    return read_file(path);
}

// The database member is checked from a copy in the backups' working folder, streamed there
// through its digest: damage the digest cannot see is still found, and no copy stays behind.
TEST_F(BackupTest, TheStreamedCheckFindsADamagedDatabaseAndLeavesNoCopy) {
    const QString corrupt = QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız.");
    // Looks up the index by name at the moment of damage, because each database is made anew.
    // Sorting makes the choice the same on every run, and the connection is closed again before
    // the page is overwritten.
    const auto first_index = [](const QString& path) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(db.execAndGet("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                    "AND tbl_name = 'settings' ORDER BY name LIMIT 1").getString());
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        bool valid;
    };
    // The two root pages are separate cases, since a table can read well while its index is
    // broken. Cutting at 3 * 4096 leaves the first three pages of a database with 4096-byte pages,
    // so the header is intact and the pages behind are gone.
    const std::vector<Case> cases = {
        {"sound, in write-ahead-log mode", {}, true},
        {"a table's root page zeroed", [](const QString& p) { testing::zero_root_page(p, QStringLiteral("settings")); }, false},
        {"an index's root page zeroed", [&](const QString& p) { testing::zero_root_page(p, first_index(p)); }, false},
        {"cut after its first pages", [](const QString& p) { testing::truncate_file(p, 3 * 4096); }, false},
    };
    const QString working = QDir(backups()).filePath(QStringLiteral(".working"));
    for (const Case& c : cases) {
        const QByteArray db = damaged_database(c.damage);
        // Byte 18 of an SQLite header is the write version: 2 stands for write-ahead-log mode and
        // 1 for a rollback journal. None of the damage touches the header, so this holds for the
        // damaged cases too.
        ASSERT_EQ(db.at(18), 2) << "written in write-ahead-log mode";
        const QString path = hand_made(QStringLiteral("varnolek_backup_20250304_101530.zip"), QStringLiteral("2025-03-04T10:15:30"), db);
        try {
            EXPECT_TRUE(service.verify_backup(path).is_valid) << c.name;
            // Reached only when no error was thrown, so a damaged case that verifies fails here,
            // and a sound one that is refused fails in the handler.
            EXPECT_TRUE(c.valid) << c.name << ": verified";
        } catch (const BackupError& e) {
            EXPECT_FALSE(c.valid) << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.message(), corrupt) << c.name;
        }
        EXPECT_FALSE(QFileInfo::exists(working)) << c.name << ": the copy and its folder are gone";
        // Every case uses the same file name, so the archive has to go before the next one is
        // written.
        ASSERT_TRUE(QFile::remove(path));
    }
}

// A check whose copy finds no room on the disk says so, and is made again at the next listing
// rather than kept as the archive's verdict.
TEST_F(BackupTest, ACheckWithoutRoomForItsCopyIsNoVerdict) {
    testing::SmallDisk disk(8 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("veri"));
    BackupService on_disk(AppConfig(QStringLiteral("development"), folder));
    // 3000 rows of 600 random hex digits make a member that deflates to about half. The archive
    // already lies on the disk, and its check needs room for the unpacked database on top of that.
    const QByteArray db = testing::program_database_bytes([](SQLite::Database& d) {
        d.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO settings (key, value, updated_at) SELECT 'k' || i, hex(randomblob(300)), "
               "'2025-03-04 10:00:00.000000' FROM n");
    });
    const QString path = QDir(on_disk.get_backup_dir()).filePath(QStringLiteral("varnolek_backup_20250304_101530.zip"));
    write_zip(path, {{QStringLiteral("varnolek.db"), db}, {QStringLiteral("manifest.json"), manifest_for(db)}});
    ASSERT_LT(QFileInfo(path).size(), db.size());

    // A quarter of the database's size lets the copy begin but not finish. Listing does not throw
    // for this: the entry comes back invalid with the reason in `error`.
    disk.leave_free(db.size() / 4);
    const BackupInfo full = on_disk.list_backups().at(0);
    EXPECT_FALSE(full.is_valid);
    EXPECT_TRUE(full.error.startsWith(QStringLiteral("Yedek doğrulama başarısız: "))) << full.error.toStdString();
    EXPECT_TRUE(full.error.contains(QStringLiteral("Diskte yeterli boş alan yok."))) << full.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(on_disk.get_backup_dir()).filePath(QStringLiteral(".working"))));

    disk.leave_free(db.size() * 2);
    // The archive has not changed between the two listings. If the first failure had been
    // remembered like an ordinary verdict, this one would return it again.
    EXPECT_TRUE(on_disk.list_backups().at(0).is_valid) << "checked again, now with room";
}

// --- catalogue ------------------------------------------------------------------------------

TEST_F(BackupTest, ListsNewestFirstWithInvalidAndUndatedArchivesLast) {
    // The names are out of step with the times: b is from 11:00, c from 10:00 and a from 12:00.
    // The expected order a, b, c can therefore not come from the order of creation, and the
    // upper-case archive from 09:00 follows them as the oldest.
    hand_made(QStringLiteral("varnolek_backup_b.zip"), QStringLiteral("2025-03-04T11:00:00"));
    hand_made(QStringLiteral("varnolek_backup_c.zip"), QStringLiteral("2025-03-04T10:00:00"));
    hand_made(QStringLiteral("varnolek_backup_a.zip"), QStringLiteral("2025-03-04T12:00:00"));
    hand_made(QStringLiteral("varnolek_backup_undated.zip"), std::nullopt);
    write_file(QDir(backups()).filePath(QStringLiteral("varnolek_backup_damaged.zip")), "not a zip");
    write_file(QDir(backups()).filePath(QStringLiteral("other.zip")), "ignored");
    hand_made(QStringLiteral("VARNOLEK_BACKUP_UPPER.ZIP"), QStringLiteral("2025-03-04T09:00:00"));

    const auto entries = service.list_backups();
    QStringList order;
    for (const auto& e : entries) order << e.filename;
    // Seven files are in the folder and six are listed, as `other.zip` lacks the prefix. The
    // upper-case name is taken, so prefix and ending are matched without regard to case.
    ASSERT_EQ(order.size(), 6);
    EXPECT_EQ(order.mid(0, 4), (QStringList{QStringLiteral("varnolek_backup_a.zip"), QStringLiteral("varnolek_backup_b.zip"),
                                            QStringLiteral("varnolek_backup_c.zip"), QStringLiteral("VARNOLEK_BACKUP_UPPER.ZIP")}));
    // Compared as a set because the order between the undated and the damaged archive is left
    // open. They only have to come after the dated ones.
    EXPECT_EQ(QSet<QString>(order.begin() + 4, order.end()),
              (QSet<QString>{QStringLiteral("varnolek_backup_undated.zip"), QStringLiteral("varnolek_backup_damaged.zip")}));
    for (const auto& e : entries) {
        if (e.filename == QStringLiteral("varnolek_backup_damaged.zip")) {
            EXPECT_FALSE(e.is_valid);
            // The text "not a zip" is nine bytes long, so the size is reported even when the
            // archive cannot be read.
            EXPECT_EQ(e.size, 9);
            EXPECT_EQ(e.error, QStringLiteral("Geçersiz yedek dosyası formatı."));
        } else {
            EXPECT_TRUE(e.is_valid) << e.filename.toStdString();
            EXPECT_EQ(e.path, QDir(backups()).filePath(e.filename));
        }
        if (e.filename == QStringLiteral("varnolek_backup_undated.zip")) {
            EXPECT_FALSE(e.created_at.has_value());
        }
    }
    // Asking about a file that does not exist gives an entry of size 0 and no exception, unlike
    // `verify_backup`.
    EXPECT_EQ(service.get_backup_info(QDir(backups()).filePath(QStringLiteral("gone.zip"))).size, 0);
}

TEST_F(BackupTest, ListingRemembersTheVerdictOfAnUnchangedArchive) {
    const QString path = hand_made(QStringLiteral("varnolek_backup_x.zip"), QStringLiteral("2025-03-04T11:00:00"));
    ASSERT_TRUE(service.list_backups().at(0).is_valid);

    // Same size and the same modification time: the earlier verdict stands without a new read.
    const auto mtime = std::filesystem::last_write_time(path.toStdString());
    QByteArray bytes = read_file(path);
    // A local ZIP header takes 30 bytes and the name `varnolek.db` another 11, so data begins at
    // 41 unless extra fields follow. The exclusive or with a value other than zero is sure to
    // change the byte, and the file keeps its length.
    bytes[80] = char(bytes[80] ^ 0x5a);  // inside the database member's compressed data
    write_file(path, bytes);
    // Writing the file gave it a new modification time. Putting the old one back leaves nothing
    // but the content changed, which the listing does not notice.
    std::filesystem::last_write_time(path.toStdString(), mtime);
    EXPECT_TRUE(service.list_backups().at(0).is_valid);

    // A new modification time is a new archive as far as the catalogue knows.
    std::filesystem::last_write_time(path.toStdString(), mtime + std::chrono::seconds(5));
    const auto entry = service.list_backups().at(0);
    EXPECT_FALSE(entry.is_valid);
    EXPECT_FALSE(entry.error.isEmpty());
}

TEST_F(BackupTest, DeleteRemovesOnlyArchivesOfTheBackupsFolder) {
    const QString archive = hand_made(QStringLiteral("varnolek_backup_1.zip"), QStringLiteral("2025-03-04T11:00:00"));
    const QString outside = data_dir.file(QStringLiteral("varnolek_backup_2.zip"));
    write_file(outside, "x");
    const QString other_name = QDir(backups()).filePath(QStringLiteral("notes.zip"));
    write_file(other_name, "x");
    // As text this path starts with the backups folder, yet it leads to the file outside it. A
    // comparison of prefixes would let it through, so the path has to be resolved before its
    // folder is judged.
    const QString sneaky = QDir(backups()).filePath(QStringLiteral("../varnolek_backup_2.zip"));
    const struct {
        QString path;
        QString message;
    } refused[] = {
        {QDir(backups()).filePath(QStringLiteral("varnolek_backup_gone.zip")),
         QStringLiteral("Yedek silme başarısız: Yedek dosyası bulunamadı.")},
        {outside, QStringLiteral("Yedek silme başarısız: Dosya, yedek klasöründeki bir yedek arşivi değil.")},
        {sneaky, QStringLiteral("Yedek silme başarısız: Dosya, yedek klasöründeki bir yedek arşivi değil.")},
        {other_name, QStringLiteral("Yedek silme başarısız: Dosya, yedek klasöründeki bir yedek arşivi değil.")},
    };
    // The missing archive has a fitting name and is refused as not found. The other three exist
    // and are refused for their place or their name, so the two sentences tell the cases apart.
    for (const auto& c : refused) {
        try {
            service.delete_backup(c.path);
            ADD_FAILURE() << "deleted " << c.path.toStdString();
        } catch (const BackupError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(other_name));
    EXPECT_TRUE(logs.contains(QStringLiteral("Backup deletion failed: Yedek dosyası bulunamadı.")));

    service.delete_backup(archive);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(logs.contains(QStringLiteral("Backup deleted: ") + archive));
}

TEST_F(BackupTest, PruningKeepsTheNewestValidArchivesAndNeverTouchesInvalidOnes) {
    // The hour is padded to two digits, as in 2025-03-04T01:00:00, so the manifest times are well
    // formed. The file names carry the bare number, 1 to 7.
    for (int hour = 1; hour <= 7; ++hour)
        hand_made(QStringLiteral("varnolek_backup_%1.zip").arg(hour), QStringLiteral("2025-03-04T%1:00:00").arg(hour, 2, 10, QLatin1Char('0')));
    write_file(QDir(backups()).filePath(QStringLiteral("varnolek_backup_bad1.zip")), "x");
    write_file(QDir(backups()).filePath(QStringLiteral("varnolek_backup_bad2.zip")), QByteArray());

    // Seven valid archives with five to keep leave two to delete, the ones from 01:00 and 02:00.
    // The two bad files do not use up any of the five places, so seven files remain in all.
    EXPECT_EQ(service.cleanup_old_backups(5), 2);
    QStringList left = backup_folder();
    EXPECT_EQ(left, (QStringList{QStringLiteral("varnolek_backup_3.zip"), QStringLiteral("varnolek_backup_4.zip"),
                                 QStringLiteral("varnolek_backup_5.zip"), QStringLiteral("varnolek_backup_6.zip"),
                                 QStringLiteral("varnolek_backup_7.zip"), QStringLiteral("varnolek_backup_bad1.zip"),
                                 QStringLiteral("varnolek_backup_bad2.zip")}));
    logs.clear();
    // Five valid archives are no more than the limit, so the second run deletes nothing and logs
    // nothing, although the bad files are still there.
    EXPECT_EQ(service.cleanup_old_backups(5), 0);
    EXPECT_TRUE(logs.messages().isEmpty());
    // Even a count of 0 keeps the newest archive that can be restored.
    EXPECT_EQ(service.cleanup_old_backups(0), 4);
    EXPECT_EQ(backup_folder(), (QStringList{QStringLiteral("varnolek_backup_7.zip"), QStringLiteral("varnolek_backup_bad1.zip"),
                                            QStringLiteral("varnolek_backup_bad2.zip")}));
}

// One archive made while the clock stood at 2038, two after it was put right: the clean-up keeps
// the real newest, and an archive whose time is no time, or lies ahead, is listed last and kept.
TEST_F(BackupTest, AWrongClockNeverMakesTheCleanUpDeleteTheNewestArchives) {
    make_database(db_path());
    // The clock is set before each backup because the manifest takes its time from it. The 2038
    // archive is made first but has the latest time, so sorting by time alone would put it at the
    // head.
    testing::FixedClock clock(utils::LocalDateTime(2038, 1, 19, 3, 14, 7));
    const QString ahead = service.create_backup();
    clock.set(utils::LocalDateTime(2025, 3, 4, 10, 0, 0));
    const QString older = service.create_backup();
    clock.set(utils::LocalDateTime(2025, 3, 5, 9, 30, 0));
    const QString newest = service.create_backup();
    // As text `zzzz` is greater than a time starting with a digit, so comparing the strings would
    // rank this archive as the newest. It has to be recognised as no time at all.
    const QString no_time = hand_made(QStringLiteral("varnolek_backup_zzzz.zip"), QStringLiteral("zzzz"));

    const auto entries = service.list_backups();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, newest);
    EXPECT_EQ(entries[1].path, older);
    EXPECT_FALSE(entries[0].time_mark.has_value());
    // The clock now stands at 5 March 2025, so one of these lies years ahead and the other has no
    // time. Their order between themselves is left open.
    EXPECT_EQ(QSet<QString>({entries[2].path, entries[3].path}), QSet<QString>({ahead, no_time}));
    for (const auto& e : entries) {
        // The mark is separate from the verdict: an archive whose time cannot be used still
        // verifies and can carry `is_valid` along with a mark.
        EXPECT_TRUE(e.is_valid) << e.filename.toStdString();
        const QString expected_mark = e.path == ahead     ? QStringLiteral("tarih ileride")
                                      : e.path == no_time ? QStringLiteral("tarih geçersiz")
                                                          : QString();
        EXPECT_EQ(e.time_mark.value_or(QString()), expected_mark) << e.filename.toStdString();
    }
    EXPECT_EQ(service.archives_newest_first().mid(0, 2), (QStringList{newest, older}));

    logs.clear();
    // Only `older` and `newest` are counted, so keeping one deletes one. Had the 2038 archive been
    // counted, it would have taken the single place and both real ones would have been deleted.
    EXPECT_EQ(service.cleanup_old_backups(1), 1);
    EXPECT_FALSE(QFileInfo::exists(older));
    for (const QString& kept : {newest, ahead, no_time}) EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    // One warning names both archives that were passed over, each with its reason. The log has
    // these in English, while the entries carry the Turkish marks.
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Clean-up neither counts nor deletes backups without a trustworthy time: ")));
    EXPECT_TRUE(warnings[0].contains(QFileInfo(ahead).fileName() + QStringLiteral(" (time ahead)")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("varnolek_backup_zzzz.zip (no valid time)")));

    // Even a count of 0 leaves them; the newest real one stays as always.
    EXPECT_EQ(service.cleanup_old_backups(0), 0);
    EXPECT_EQ(backup_folder().size(), 3);

    // The mark follows the clock: the 2038 archive counts once the clock has reached it.
    clock.set(utils::LocalDateTime(2038, 1, 18, 3, 14, 7));
    // The clock is exactly 24 hours before the archive's time, and that much is allowed. One
    // second earlier, in the next check, the distance is 24 hours and one second and the mark
    // returns. It is therefore worked out against the present time at each call and not kept with
    // the archive.
    EXPECT_FALSE(service.get_backup_info(ahead).time_mark.has_value()) << "a day ahead is not yet ahead";
    clock.set(utils::LocalDateTime(2038, 1, 18, 3, 14, 6));
    EXPECT_EQ(service.get_backup_info(ahead).time_mark, QStringLiteral("tarih ileride"));
}

}  // namespace
}  // namespace varnolek::core
