// Restoring an archive: the end state, and archives that must not change the live database.
#include "varnolek/core/backup.h"

#include "tests/core/zip_files.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"

#include "varnolek/db/schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace varnolek::core {
namespace {

using testing::ZipMember;
using testing::read_file;
using testing::read_zip;
using testing::sha256_hex;
using testing::write_file;
using testing::write_zip;
using testing::write_zip_declaring;

class RestoreTest : public testing::DatabaseTest {
protected:
    QString data(const QString& relative) const { return QDir(data_dir).filePath(relative); }
    QString live() const { return data(QStringLiteral("varnolek.db")); }
    QStringList usernames() {
        database.engine().reopen();
        QStringList names;
        database.session().get_session([&](db::Session& s) {
            for (const auto& u : s.select<db::models::User>(QStringLiteral("ORDER BY id"))) names << u.username;
        });
        return names;
    }
    QStringList data_folder() const {
        return QDir(data_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    void restore(const QString& archive, bool verify = true) {
        database.engine().close_all();
        service.restore_backup(archive, database.engine(), verify);
    }
    QString restore_error(const QString& archive, bool verify = true) {
        try {
            restore(archive, verify);
        } catch (const BackupError& e) {
            return e.message();
        }
        return QStringLiteral("(restored)");
    }
    // A copy of a real archive with `extra` members added after its own.
    QString with_members(const QString& archive, const std::vector<ZipMember>& extra, const QString& name) {
        auto members = read_zip(archive);
        members.insert(members.end(), extra.begin(), extra.end());
        const QString path = QDir(service.get_backup_dir()).filePath(name);
        write_zip(path, members);
        return path;
    }
    // An archive whose database member is `db`, with a manifest that vouches for it.
    QString with_database(const QByteArray& db, const QString& name) {
        nlohmann::ordered_json manifest = {{"version", "1.0"}, {"created_at", "2025-03-04T10:00:00"}};
        manifest["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                              {"hash", sha256_hex(db).toStdString()}}};
        const QString path = QDir(service.get_backup_dir()).filePath(name);
        write_zip(path, {{QStringLiteral("varnolek.db"), db},
                         {QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2))}});
        return path;
    }

    QString data_dir = database.data_dir().path();
    testing::LogCapture logs;
    AppConfig config{QStringLiteral("development"), data_dir};
    BackupService service{config};
};

TEST_F(RestoreTest, PutsBackTheDatabaseAndPhotosAfterASafetyCopy) {
    database.add_user(QStringLiteral("yedekte"));
    write_file(data(QStringLiteral("photos/a.jpg")), "A1");
    const QString made = service.create_backup();
    // Members the restore leaves alone: a photo in a sub-folder and a log file.
    const QString archive = with_members(made, {{QStringLiteral("photos/sub/inner.jpg"), "I"},
                                                {QStringLiteral("logs/varnolek_2025-03-04.log"), "L"}},
                                         QStringLiteral("varnolek_backup_extra.zip"));

    database.add_user(QStringLiteral("sonradan"));
    write_file(data(QStringLiteral("photos/a.jpg")), "A2");
    write_file(data(QStringLiteral("photos/b.jpg")), "B");
    database.engine().close_all();
    // Companions of the live file that must not survive beside the restored database.
    write_file(live() + QStringLiteral("-wal"), "old journal");
    write_file(live() + QStringLiteral("-shm"), "old index");

    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 12, 30, 45));
    logs.clear();
    restore(archive);

    EXPECT_EQ(usernames(), QStringList{QStringLiteral("yedekte")});
    EXPECT_EQ(read_file(data(QStringLiteral("photos/a.jpg"))), "A1");
    EXPECT_EQ(read_file(data(QStringLiteral("photos/b.jpg"))), "B");
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/sub"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/inner.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("logs/varnolek_2025-03-04.log"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));

    const QString safety = data(QStringLiteral("varnolek_pre_restore_20250304_123045.db"));
    EXPECT_TRUE(QFileInfo(safety).isFile());
    EXPECT_EQ(read_file(safety + QStringLiteral("-wal")), "old journal");
    // Once the process closed its connections the log was merged, so the copy alone holds both users.
    {
        auto copy = db::create_db_engine(data(QStringLiteral("copy_check/varnolek.db")));
        QFile::copy(safety, copy->path());
        db::DatabaseSession s(copy);
        EXPECT_EQ(s.get_session([](db::Session& x) { return x.count<db::models::User>(); }), 2);
    }

    const QStringList messages = logs.messages(utils::LogLevel::Info);
    const QStringList expected = {QStringLiteral("Restoring from backup: ") + archive,
                                  QStringLiteral("Current database backed up to: ") + safety,
                                  QStringLiteral("Database restored successfully"),
                                  QStringLiteral("Photos restored successfully"),
                                  QStringLiteral("Restore completed successfully")};
    EXPECT_EQ(messages, expected);
    EXPECT_FALSE(data_folder().contains(QStringLiteral("varnolek.db-wal.aside")));
}

TEST_F(RestoreTest, ASecondRestoreInTheSameSecondKeepsTheFirstSafetyCopy) {
    database.add_user(QStringLiteral("bir"));
    const QString archive = service.create_backup();
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 12, 30, 45));
    restore(archive);
    const QString first = data(QStringLiteral("varnolek_pre_restore_20250304_123045.db"));
    const QByteArray first_bytes = read_file(first);
    restore(archive);
    EXPECT_EQ(read_file(first), first_bytes);
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("varnolek_pre_restore_20250304_123045_2.db"))));
}

struct HostileMember {
    const char* name;
    ZipMember member;
};

void PrintTo(const HostileMember& c, std::ostream* os) { *os << c.name; }

class HostileArchive : public RestoreTest, public ::testing::WithParamInterface<HostileMember> {};

TEST_P(HostileArchive, IsRefusedBeforeAnythingIsWritten) {
    database.add_user(QStringLiteral("canlı"));
    const QString archive =
        with_members(service.create_backup(), {GetParam().member}, QStringLiteral("varnolek_backup_hostile.zip"));
    database.engine().close_all();
    const QByteArray before = read_file(live());
    const QStringList folder_before = data_folder();
    // Other programs on this machine may own these names: only a change made by the restore counts.
    const QStringList targets = {QDir(QFileInfo(data_dir).absolutePath()).filePath(QStringLiteral("x")),
                                 QStringLiteral("/abs"), QStringLiteral("/x")};
    QList<bool> existed;
    for (const QString& t : targets) existed.append(QFileInfo::exists(t));

    EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."));
    EXPECT_EQ(read_file(live()), before);
    EXPECT_EQ(data_folder(), folder_before);  // no safety copy, no restore_temp, no photo
    for (qsizetype i = 0; i < targets.size(); ++i) EXPECT_EQ(QFileInfo::exists(targets[i]), existed[i]) << targets[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ZipSlip, HostileArchive,
    ::testing::Values(HostileMember{"parent", {QStringLiteral("../x"), "x"}},
                      HostileMember{"absolute", {QStringLiteral("/abs"), "x"}},
                      HostileMember{"drive_letter", {QStringLiteral("C:\\x"), "x"}},
                      HostileMember{"backslash_parent", {QStringLiteral("..\\x"), "x"}},
                      HostileMember{"photo_parent", {QStringLiteral("photos/../../x"), "x"}},
                      HostileMember{"photo_backslash_parent", {QStringLiteral("photos/..\\..\\x"), "x"}},
                      HostileMember{"photo_stream", {QStringLiteral("photos/a.jpg:hidden"), "x"}},
                      HostileMember{"photo_link", {QStringLiteral("photos/link.jpg"), "/etc/passwd", true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, ADatabaseMemberThatIsNoSoundDatabaseOfOursIsRefused) {
    database.add_user(QStringLiteral("canlı"));
    // A file SQLite opens that lacks the program's tables.
    const QString foreign_path = data(QStringLiteral("foreign/varnolek.db"));
    {
        auto engine = db::create_db_engine(foreign_path);
        db::DatabaseSession(engine).get_session([](db::Session& s) { s.db().exec("CREATE TABLE other (x)"); });
    }
    const struct {
        const char* name;
        QByteArray db;
    } cases[] = {
        {"garbage", QByteArray(8192, 'g')},
        {"header_only", QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0')},
        {"foreign_tables", read_file(foreign_path)},
    };
    for (const auto& c : cases) {
        const QString archive = with_database(c.db, QStringLiteral("varnolek_backup_%1.zip").arg(QLatin1String(c.name)));
        database.engine().close_all();
        const QByteArray before = read_file(live());
        EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."))
            << c.name;
        EXPECT_EQ(read_file(live()), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp")))) << c.name;
        EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty()) << c.name;
        database.engine().reopen();
    }
    EXPECT_EQ(usernames(), QStringList{QStringLiteral("canlı")});
}

// A database member whose digest the manifest vouches for, but whose schema may not be ours.
struct HostileSchema {
    const char* name;
    std::function<void(SQLite::Database&)> change;
    bool accepted;
};

void PrintTo(const HostileSchema& c, std::ostream* os) { *os << c.name; }

std::string users_table_with(const QString& column, const QString& declared) {
    const auto& users = db::models::User::table();
    QString sql = db::create_table_sql(users);
    const QString original = column + QLatin1Char(' ') + users.column(column)->type;
    EXPECT_TRUE(sql.contains(original));
    return "DROP TABLE users; " + sql.replace(original, column + QLatin1Char(' ') + declared).toStdString();
}

class RestoreSchema : public RestoreTest, public ::testing::WithParamInterface<HostileSchema> {
protected:
    // An archive dated `created_at` in the backups folder, holding `db`.
    QString dated(const QByteArray& db, const QString& file, const char* created_at) {
        nlohmann::ordered_json manifest = {{"version", "1.0"}, {"created_at", created_at}};
        manifest["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                              {"hash", sha256_hex(db).toStdString()}}};
        const QString path = QDir(service.get_backup_dir()).filePath(file);
        write_zip(path, {{QStringLiteral("varnolek.db"), db},
                         {QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2))}});
        return path;
    }
};

TEST_P(RestoreSchema, OnlyTheProgramsSchemaIsRestored) {
    const HostileSchema& c = GetParam();
    const QString corrupt = QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız.");
    database.add_user(QStringLiteral("canlı"));
    const QString good = dated(testing::program_database_bytes(), QStringLiteral("varnolek_backup_good.zip"),
                               "2025-03-04T09:00:00");
    const QString archive = dated(testing::program_database_bytes(c.change), QStringLiteral("varnolek_backup_made.zip"),
                                  "2025-03-04T10:00:00");

    // The list judges it as the restore will, and pruning never keeps it in place of a good one.
    const auto listed = service.list_backups();
    ASSERT_EQ(listed.size(), 2u);
    const auto made = std::find_if(listed.begin(), listed.end(), [&](const BackupInfo& e) { return e.path == archive; });
    ASSERT_NE(made, listed.end());
    EXPECT_EQ(made->is_valid, c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(made->error.toStdString(), corrupt.toStdString());
    }
    EXPECT_EQ(service.cleanup_old_backups(1), c.accepted ? 1 : 0);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(QFileInfo::exists(good), !c.accepted);

    for (const bool verify : {true, false}) {
        database.engine().close_all();
        const QString live_hash = sha256_hex(read_file(live()));
        const QString result = restore_error(archive, verify);
        if (c.accepted) {
            EXPECT_EQ(result, QStringLiteral("(restored)"));
            EXPECT_TRUE(usernames().isEmpty());  // the archive's database, empty of users
            return;
        }
        EXPECT_EQ(result, corrupt) << "verify " << verify;
        EXPECT_EQ(sha256_hex(read_file(live())), live_hash);
        EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
        EXPECT_EQ(usernames(), QStringList{QStringLiteral("canlı")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Databases, RestoreSchema,
    ::testing::Values(
        HostileSchema{"other_columns",
                      [](SQLite::Database& db) {
                          db.exec("DROP TABLE users; CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, pw TEXT)");
                      },
                      false},
        HostileSchema{"missing_column", [](SQLite::Database& db) { db.exec("ALTER TABLE users DROP COLUMN password_hash"); },
                      false},
        HostileSchema{"other_declared_type",
                      [](SQLite::Database& db) { db.exec(users_table_with(QStringLiteral("password_hash"), QStringLiteral("BLOB"))); },
                      false},
        HostileSchema{"trigger",
                      [](SQLite::Database& db) {
                          db.exec("CREATE TRIGGER scrap AFTER INSERT ON transactions BEGIN "
                                  "UPDATE equipment SET durum = 'hurda'; DELETE FROM audit_log; END");
                      },
                      false},
        HostileSchema{"view", [](SQLite::Database& db) { db.exec("CREATE VIEW everyone AS SELECT * FROM users"); }, false},
        HostileSchema{"missing_table", [](SQLite::Database& db) { db.exec("DROP TABLE audit_log"); }, false},
        HostileSchema{"right_schema", {}, true},
        HostileSchema{"right_schema_with_more",
                      [](SQLite::Database& db) {
                          db.exec("CREATE TABLE notes (x TEXT); ALTER TABLE users ADD COLUMN nickname TEXT");
                      },
                      true},
        HostileSchema{"declared_types_in_lower_case",
                      [](SQLite::Database& db) { db.exec(users_table_with(QStringLiteral("password_hash"), QStringLiteral("text"))); },
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, RefusesWhileTheProgramHoldsAConnection) {
    database.add_user(QStringLiteral("canlı"));
    const QString archive = service.create_backup();
    const QString refusal = QStringLiteral("Geri yükleme için önce tüm veritabanı bağlantıları kapatılmalıdır.");

    // Not closed at all.
    database.session().get_session([](db::Session& s) { s.db(); });
    try {
        service.restore_backup(archive, database.engine());
        ADD_FAILURE() << "restored";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    // Closed, but a unit of work still holds its connection.
    {
        auto lease = database.engine().connect();
        database.engine().close_all();
        try {
            service.restore_backup(archive, database.engine());
            ADD_FAILURE() << "restored";
        } catch (const BackupError& e) {
            EXPECT_EQ(e.message(), refusal);
        }
    }
    // An engine on another database file says nothing about this one.
    auto other = db::create_db_engine(data(QStringLiteral("elsewhere/varnolek.db")));
    other->close_all();
    try {
        service.restore_backup(archive, *other);
        ADD_FAILURE() << "restored";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty());
}

TEST_F(RestoreTest, WithoutALiveDatabaseThereIsNoSafetyCopy) {
    database.add_user(QStringLiteral("yedekte"));
    const QString archive = service.create_backup();
    database.engine().close_all();
    QFile::remove(live());
    restore(archive);
    EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty());
    EXPECT_EQ(usernames(), QStringList{QStringLiteral("yedekte")});
}

TEST_F(RestoreTest, ALeftoverTemporaryFolderIsEmptiedFirstAndRemoved) {
    database.add_user(QStringLiteral("canlı"));
    // What an interrupted restore left: it must not be taken for this archive's database.
    write_file(data(QStringLiteral("restore_temp/varnolek.db")), QByteArray(4096, 'z'));
    write_file(data(QStringLiteral("restore_temp/photos/old.jpg")), "old");
    const QString archive = QDir(service.get_backup_dir()).filePath(QStringLiteral("varnolek_backup_nodb.zip"));
    write_zip(archive, {{QStringLiteral("manifest.json"), R"({"version": "1.0", "files": []})"}});
    database.engine().close_all();
    const QByteArray before = read_file(live());

    EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası geçersiz: veritabanı bulunamadı."));
    restore(archive, false);  // unverified: succeeds and leaves the live database as it is
    EXPECT_EQ(read_file(live()), before);
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/old.jpg"))));
}

TEST_F(RestoreTest, AFailedReplacePutsTheJournalBack) {
    database.add_user(QStringLiteral("yedekte"));
    const QString archive = service.create_backup();
    database.engine().close_all();
    // A live path that cannot be replaced by a file.
    QFile::remove(live());
    write_file(live() + QStringLiteral("/blocker"), "x");
    write_file(live() + QStringLiteral("-wal"), "journal of the current database");

    const QString message = restore_error(archive);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Geri yükleme başarısız: "))) << message.toStdString();
    EXPECT_EQ(read_file(live() + QStringLiteral("-wal")), "journal of the current database");
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
    EXPECT_TRUE(logs.contains(QStringLiteral("Restore failed: ")));
}

TEST_F(RestoreTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeExtraction) {
    database.add_user(QStringLiteral("canlı"));
    const auto members = read_zip(service.create_backup());
    const QString archive = QDir(service.get_backup_dir()).filePath(QStringLiteral("varnolek_backup_huge.zip"));
    // A photo entry that claims a petabyte: no disk here has that much free.
    write_zip_declaring(archive, {members[0], {QStringLiteral("photos/big.jpg"), "tiny"}, members[1]}, 1, 1ULL << 50);
    database.engine().close_all();
    const QByteArray before = read_file(live());
    const QStringList folder_before = data_folder();

    EXPECT_EQ(restore_error(archive, false), QStringLiteral("Geri yükleme için yeterli disk alanı yok."));
    EXPECT_EQ(read_file(live()), before);
    EXPECT_EQ(data_folder(), folder_before);
}

TEST_F(RestoreTest, AMissingArchiveChangesNothing) {
    const QString missing = data(QStringLiteral("yok.zip"));
    logs.clear();
    EXPECT_EQ(restore_error(missing), QStringLiteral("Yedek dosyası bulunamadı."));
    EXPECT_EQ(logs.messages(), QStringList{QStringLiteral("Restoring from backup: ") + missing});
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
}

// The database member is deflated in blocks on every core and copied into the archive as it is:
// the archive must read as a standard ZIP everywhere, and come back whole.
TEST_F(RestoreTest, ADatabaseOfManyDeflateBlocksReadsBackEverywhereAndComesBackWhole) {
    const auto fingerprint = [&] {
        return database.session().get_session([](db::Session& s) {
            SQLite::Statement q(s.db(), "SELECT COUNT(*), SUM(LENGTH(value)), GROUP_CONCAT(SUBSTR(value, 1, 9), '') FROM settings");
            q.executeStep();
            return QString("%1 %2 %3").arg(q.getColumn(0).getInt64()).arg(q.getColumn(1).getInt64()).arg(
                QString::fromStdString(sha256_hex(QByteArray::fromStdString(q.getColumn(2).getString())).toStdString()));
        });
    };
    database.session().get_session([](db::Session& s) {
        SQLite::Statement insert(s.db(), "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, '2025-03-04 10:00:00.000000')");
        std::uint32_t x = 12345;
        for (int i = 0; i < 20000; ++i) {
            std::string value;
            while (value.size() < 300) {
                x = x * 1103515245u + 12345u;
                value += "tüfek şarjör " + std::to_string(x >> 8) + ' ';
            }
            insert.bind(1, "k" + std::to_string(i));
            insert.bind(2, value);
            insert.exec();
            insert.reset();
        }
    });
    const QString before = fingerprint();
    const QString archive = service.create_backup(QStringLiteral("büyük"));

    QProcess unzip;
    unzip.setProcessChannelMode(QProcess::MergedChannels);
    unzip.start("unzip", {"-t", archive});
    ASSERT_TRUE(unzip.waitForFinished(120000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // Python's zipfile checks every CRC and reads the member; the manifest's digest and size are its own.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start("python3", {"-c",
                             "import hashlib, json, sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "i = z.getinfo('varnolek.db')\n"
                             "assert i.compress_type == zipfile.ZIP_DEFLATED\n"
                             "data = z.read('varnolek.db')\n"
                             "entry = json.loads(z.read('manifest.json'))['files'][0]\n"
                             "assert entry['hash'] == hashlib.sha256(data).hexdigest(), 'digest'\n"
                             "assert entry['size'] == len(data) == i.file_size, 'size'\n"
                             "print('ok', i.compress_size < i.file_size, len(data) > 5 << 20)\n",  // several 1 MiB blocks
                             archive});
    ASSERT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(python.readAll()).trimmed(), "ok True True");

    const BackupInfo info = service.verify_backup(archive);
    EXPECT_TRUE(info.is_valid);
    EXPECT_EQ(info.description, QString("büyük"));

    database.session().get_session([](db::Session& s) { s.db().exec("DELETE FROM settings"); });
    restore(archive);
    database.engine().reopen();
    EXPECT_EQ(fingerprint(), before);
}

}  // namespace
}  // namespace varnolek::core
