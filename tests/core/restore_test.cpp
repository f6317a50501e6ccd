// Restoring an archive: the end state, and archives that must not change the live database.
#include "varnolek/core/backup.h"

#include "tests/support/small_disk.h"
#include "tests/core/zip_files.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"

#include "varnolek/db/schema.h"
#include "varnolek/db/schema_check.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace varnolek::core {
namespace {

using testing::ZipMember;
using testing::read_file;
using testing::read_zip;
using testing::sha256_hex;
using testing::write_file;
using testing::write_zip;
using testing::write_zip_declaring;

// The service works on the same data folder as the test database, so a test changes the live side
// through `database` or plain files and then looks at what the restore made of it. The archives
// are written to the service's own backup folder.
class RestoreTest : public testing::DatabaseTest {
protected:
    QString data(const QString& relative) const { return QDir(data_dir).filePath(relative); }
    QString live() const { return data(QStringLiteral("varnolek.db")); }
    // The engine is reopened first because a restore leaves it closed. Ordering by id gives the
    // users in the order they were added, so a test can compare the whole list.
    QStringList usernames() {
        database.engine().reopen();
        QStringList names;
        database.session().get_session([&](db::Session& s) {
            for (const auto& u : s.select<db::models::User>(QStringLiteral("ORDER BY id"))) names << u.username;
        });
        return names;
    }
    // Only the top level is listed, with hidden entries and sorted by name. Two listings compare
    // equal when no entry appeared or went; a changed content does not show and is checked apart.
    QStringList data_folder() const {
        return QDir(data_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The connections are closed first because the service refuses to restore while the program
    // holds one.
    void restore(const QString& archive, bool verify = true) {
        database.engine().close_all();
        service.restore_backup(archive, database.engine(), verify);
    }
    // A restore that goes through gives the text "(restored)", so one comparison covers both
    // outcomes. Exceptions of other types are not caught and fail the test.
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
        // The manifest is carried over as it was, so it does not list the added members. What the
        // test sees is therefore how the restore treats members the manifest says nothing of.
        auto members = read_zip(archive);
        members.insert(members.end(), extra.begin(), extra.end());
        const QString path = QDir(service.get_backup_dir()).filePath(name);
        write_zip(path, members);
        return path;
    }
    // An archive whose database member is `db`, with a manifest that vouches for it.
    QString with_database(const QByteArray& db, const QString& name) {
        // The size and digest are taken from `db` itself, so the archive passes the manifest's
        // check whatever the bytes are, and a refusal has to come from looking into the database.
        nlohmann::ordered_json manifest = {{"version", "1.0"}, {"created_at", "2025-03-04T10:00:00"}};
        // The outermost braces make a JSON array with one element, and that element is an object
        // because it consists of pairs that begin with a string. With one level fewer, "files"
        // would be an object.
        manifest["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                              {"hash", sha256_hex(db).toStdString()}}};
        const QString path = QDir(service.get_backup_dir()).filePath(name);
        write_zip(path, {{QStringLiteral("varnolek.db"), db},
                         {QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2))}});
        return path;
    }

    // The order of these members matters: the configuration is built from data_dir and the service
    // from the configuration.
    QString data_dir = database.data_dir().path();
    testing::LogCapture logs;
    AppConfig config{QStringLiteral("development"), data_dir};
    BackupService service{config};
};

// The archive holds one user and the photo A1. Afterwards the live side gets a second user, a
// changed a.jpg and a new b.jpg, so each check below can tell the archived state from the live
// one.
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
    // The engine is closed before the companion files are written, as SQLite would otherwise work
    // on files of the same names itself.
    database.engine().close_all();
    // Companions of the live file that must not survive beside the restored database.
    write_file(live() + QStringLiteral("-wal"), "old journal");
    write_file(live() + QStringLiteral("-shm"), "old index");

    // The fixed time gives the safety copy a name the test can foretell: 12:30:45 on 4 March 2025
    // becomes 20250304_123045. The log is cleared so that only the restore's messages are
    // compared.
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 12, 30, 45));
    logs.clear();
    restore(archive);

    EXPECT_EQ(usernames(), QStringList{QStringLiteral("yedekte")});
    EXPECT_EQ(read_file(data(QStringLiteral("photos/a.jpg"))), "A1");
    // Photos the archive does not hold stay: a restore adds and overwrites, but does not empty the
    // folder.
    EXPECT_EQ(read_file(data(QStringLiteral("photos/b.jpg"))), "B");
    // The nested photo must appear neither in its sub-folder nor flattened into the photos folder.
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/sub"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/inner.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("logs/varnolek_2025-03-04.log"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));

    const QString safety = data(QStringLiteral("varnolek_pre_restore_20250304_123045.db"));
    EXPECT_TRUE(QFileInfo(safety).isFile());
    // The journal follows the safety copy under the matching name. Changes not yet merged into the
    // database file would be missing from the copy without it.
    EXPECT_EQ(read_file(safety + QStringLiteral("-wal")), "old journal");
    // Once the process closed its connections the log was merged, so the copy alone holds both users.
    {
        auto copy = db::create_db_engine(data(QStringLiteral("copy_check/varnolek.db")));
        // The file is copied to a folder of its own, away from the "-wal" beside the safety copy,
        // so the count comes from the database alone. It is 2, for "yedekte" and "sonradan", while
        // the restored database has one user.
        QFile::copy(safety, copy->path());
        db::DatabaseSession s(copy);
        EXPECT_EQ(s.get_session([](db::Session& x) { return x.count<db::models::User>(); }), 2);
    }

    const QStringList messages = logs.messages(utils::LogLevel::Info);
    // The whole list is compared, so the order counts as well: the safety copy is reported before
    // the database is replaced, and the photos come after it.
    const QStringList expected = {QStringLiteral("Restoring from backup: ") + archive,
                                  QStringLiteral("Current database backed up to: ") + safety,
                                  QStringLiteral("Database restored successfully"),
                                  QStringLiteral("Photos restored successfully"),
                                  QStringLiteral("Restore completed successfully")};
    EXPECT_EQ(messages, expected);
    EXPECT_FALSE(data_folder().contains(QStringLiteral("varnolek.db-wal.aside")));
}

// The restored photo paths point into this data folder, whichever folder or computer the backup
// was made on, for every photo this folder holds afterwards; other paths keep their form.
TEST_F(RestoreTest, RestoredPhotoPathsPointIntoThisDataFolder) {
    const QString photos = data(QStringLiteral("photos"));
    const auto here = [&](const char* name) { return QDir(photos).filePath(QString::fromLatin1(name)); };
    // A path is rewritten when it lies in a folder called photos and a file of that name exists
    // here. S-1 and S-2 have Unix and Windows separators, S-3 lies in another folder, S-4 has no
    // file, S-5 is right already, S-6 is null, and S-7 has the folder in other letter case.
    const struct {
        const char* sicil;
        std::optional<QString> stored;  // as the archive holds it
        std::optional<QString> restored;
    } people[] = {
        {"S-1", QStringLiteral("/eski/VARNOLEK/photos/S-1.jpg"), here("S-1.jpg")},
        {"S-2", QStringLiteral("C:\\ProgramData\\VARNOLEK\\photos\\S-2.png"), here("S-2.png")},
        {"S-3", QStringLiteral("/home/ali/Resimler/S-3.jpg"), QStringLiteral("/home/ali/Resimler/S-3.jpg")},
        {"S-4", QStringLiteral("/eski/photos/S-4.jpg"), QStringLiteral("/eski/photos/S-4.jpg")},  // no such photo here
        {"S-5", here("S-5.jpg"), here("S-5.jpg")},
        {"S-6", std::nullopt, std::nullopt},
        {"S-7", QStringLiteral("/eski/Photos/S-7.jpg"), here("S-7.jpg")},  // one this folder already had
    };
    for (const auto& p : people) {
        auto person = database.add_personnel(QString::fromLatin1(p.sicil));
        person.photo_path = p.stored;
        database.session().get_session([&](db::Session& s) { s.update(person); });
    }
    for (const char* name : {"S-1.jpg", "S-2.png", "S-5.jpg"}) write_file(here(name), name);
    const QString archive = service.create_backup();
    // The live photos are removed, so S-1, S-2 and S-5 can only come out of the archive. S-7.jpg
    // is written afterwards and is in no archive, which shows that files already here count too.
    ASSERT_TRUE(QDir(photos).removeRecursively());
    write_file(here("S-7.jpg"), "S-7.jpg");

    restore(archive);
    database.engine().reopen();
    database.session().get_session([&](db::Session& s) {
        for (const auto& p : people) {
            // Each person is looked up by sicil_no, so the check does not depend on the order of
            // the rows.
            const auto person = s.first<db::models::Personnel>(QStringLiteral("WHERE sicil_no = ?"), QString::fromLatin1(p.sicil));
            ASSERT_TRUE(person.has_value()) << p.sicil;
            EXPECT_EQ(person->photo_path, p.restored) << p.sicil;
        }
    });
    EXPECT_EQ(read_file(here("S-1.jpg")), "S-1.jpg");
    // The three are S-1, S-2 and S-7. S-5 already pointed here and is not counted.
    EXPECT_TRUE(logs.contains(QStringLiteral("Photo paths pointed into this data folder: 3")));
    // Only the database itself was moved in: no journal of the rewrite is left anywhere.
    for (const QString& name : data_folder()) EXPECT_FALSE(name.endsWith(QLatin1String("-journal"))) << name.toStdString();
}

// Both restores run at the same fixed second and so ask for the same name. The second copy gets
// the suffix _2, because overwriting the first would lose the state from before both restores.
TEST_F(RestoreTest, ASecondRestoreInTheSameSecondKeepsTheFirstSafetyCopy) {
    database.add_user(QStringLiteral("bir"));
    const QString archive = service.create_backup();
    testing::FixedClock clock(utils::LocalDateTime(2025, 3, 4, 12, 30, 45));
    restore(archive);
    const QString first = data(QStringLiteral("varnolek_pre_restore_20250304_123045.db"));
    // The bytes are read before the second restore, so the comparison shows that the first copy
    // was left untouched, not merely that a file of that name exists.
    const QByteArray first_bytes = read_file(first);
    restore(archive);
    EXPECT_EQ(read_file(first), first_bytes);
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("varnolek_pre_restore_20250304_123045_2.db"))));
}

// The name labels the case and becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct HostileMember {
    const char* name;
    ZipMember member;
};

// GoogleTest finds this function by the type of its argument and prints the label instead of the
// bytes of the struct.
void PrintTo(const HostileMember& c, std::ostream* os) { *os << c.name; }

class HostileArchive : public RestoreTest, public ::testing::WithParamInterface<HostileMember> {};

// Everything but the added member comes from a real backup, so the refusal can only be due to that
// member. It must come before the first write, because a member that is already extracted may lie
// outside the folder.
TEST_P(HostileArchive, IsRefusedBeforeAnythingIsWritten) {
    database.add_user(QStringLiteral("canlı"));
    const QString archive =
        with_members(service.create_backup(), {GetParam().member}, QStringLiteral("varnolek_backup_hostile.zip"));
    database.engine().close_all();
    // The file is read after the engine is closed, when no connection can still change its bytes.
    const QByteArray before = read_file(live());
    const QStringList folder_before = data_folder();
    // Other programs on this machine may own these names: only a change made by the restore counts.
    const QStringList targets = {QDir(QFileInfo(data_dir).absolutePath()).filePath(QStringLiteral("x")),
                                 QStringLiteral("/abs"), QStringLiteral("/x")};
    QList<bool> existed;
    for (const QString& t : targets) existed.append(QFileInfo::exists(t));

    // Each case gives the same message, whether the name is absolute, climbs out of its folder or
    // is refused for another reason.
    EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası geçersiz: güvenli olmayan dosya adı."));
    EXPECT_EQ(read_file(live()), before);
    EXPECT_EQ(data_folder(), folder_before);  // no safety copy, no restore_temp, no photo
    for (qsizetype i = 0; i < targets.size(); ++i) EXPECT_EQ(QFileInfo::exists(targets[i]), existed[i]) << targets[i].toStdString();
}

// A backslash is an ordinary character in a Linux file name but a separator on Windows, and a
// colon there can name a second stream of a file. Such names are refused on every system. The name
// in the last case is ordinary, so its refusal rests on the third field.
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
        // The block ends the session and the engine, so the file is complete when its bytes are
        // read below.
        auto engine = db::create_db_engine(foreign_path);
        db::DatabaseSession(engine).get_session([](db::Session& s) { s.db().exec("CREATE TABLE other (x)"); });
    }
    // The cases go one step deeper each: no SQLite header, a right header with nothing behind it,
    // and a database that opens but holds other tables. The 16 bytes of the header include its
    // closing zero, hence the length given by hand.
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
        // The engine is closed for the comparison of the live file's bytes and opened again at the
        // end of the round, so each round starts from the same state.
        database.engine().close_all();
        const QByteArray before = read_file(live());
        EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız."))
            << c.name;
        EXPECT_EQ(read_file(live()), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp")))) << c.name;
        // No safety copy exists because the archive's database is judged before the live one is
        // touched.
        EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty()) << c.name;
        database.engine().reopen();
    }
    EXPECT_EQ(usernames(), QStringList{QStringLiteral("canlı")});
}

// A database member whose digest the manifest vouches for, but whose schema may not be ours.
struct HostileSchema {
    const char* name;
    // The change is applied to a database the program's own statements made. An empty function
    // leaves it as it is, which the case "right_schema" uses.
    std::function<void(SQLite::Database&)> change;
    bool accepted;
    // The program's own statements, passing quick_check: refused, if at all, for the data alone.
    bool sound_statements = false;
};

void PrintTo(const HostileSchema& c, std::ostream* os) { *os << c.name; }

// `table` made again from `sql` in place of the program's own statement, with the program's indexes.
std::string rebuilt(const db::models::TableInfo& table, const QString& sql) {
    // SQLite drops a table's indexes together with the table, so they are made again. Without them
    // a case would be refused for missing indexes and not for the change it is about.
    std::string out = "DROP TABLE " + table.name.toStdString() + "; " + sql.toStdString() + ";";
    for (const QString& index : db::create_index_sql(table)) out += " " + index.toStdString() + ";";
    return out;
}

// The program's statement of `table` with `from` (which it must hold) written as `to`.
std::string table_with(const db::models::TableInfo& table, const QString& from, const QString& to) {
    // The statement is searched first because replacing a text that is not there changes nothing,
    // and the case would then test the program's own schema unnoticed. Every occurrence is
    // replaced, so `from` has to be long enough to meet only the intended place.
    QString sql = db::create_table_sql(table);
    EXPECT_TRUE(sql.contains(from)) << from.toStdString();
    return rebuilt(table, sql.replace(from, to));
}

const db::models::TableInfo& users() { return db::models::User::table(); }
const db::models::TableInfo& personnel() { return db::models::Personnel::table(); }
const db::models::TableInfo& transactions() { return db::models::Transaction::table(); }
const db::models::TableInfo& audit_log() { return db::models::AuditLog::table(); }
const db::models::TableInfo& settings() { return db::models::Setting::table(); }

class RestoreSchema : public RestoreTest, public ::testing::WithParamInterface<HostileSchema> {
protected:
    // An archive dated `created_at` in the backups folder, holding `db`.
    QString dated(const QByteArray& db, const QString& file, const char* created_at) {
        // The date is a parameter because pruning goes by age: the tests need one archive that is
        // older than another.
        nlohmann::ordered_json manifest = {{"version", "1.0"}, {"created_at", created_at}};
        manifest["files"] = {{{"name", "varnolek.db"}, {"type", "database"}, {"size", db.size()},
                              {"hash", sha256_hex(db).toStdString()}}};
        const QString path = QDir(service.get_backup_dir()).filePath(file);
        write_zip(path, {{QStringLiteral("varnolek.db"), db},
                         {QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2))}});
        return path;
    }
};

// The same database is judged in three places: in the list of backups, when old backups are
// pruned, and by the restore itself. The test holds them to one verdict, so the list cannot offer
// an archive that the restore then refuses.
TEST_P(RestoreSchema, OnlyTheProgramsSchemaIsRestored) {
    const HostileSchema& c = GetParam();
    const QString corrupt = QStringLiteral("Yedek dosyası bozuk: veritabanı doğrulaması başarısız.");
    database.add_user(QStringLiteral("canlı"));
    // The sound archive is dated an hour before the other. Pruning by date alone would keep the
    // newer one and delete the only archive that can be restored.
    const QString good = dated(testing::program_database_bytes(), QStringLiteral("varnolek_backup_good.zip"),
                               "2025-03-04T09:00:00");
    const QByteArray made_db = testing::program_database_bytes(c.change);
    const QString archive = dated(made_db, QStringLiteral("varnolek_backup_made.zip"), "2025-03-04T10:00:00");
    // These cases claim that the schema and quick_check find nothing. That is confirmed here
    // first, so a refusal further down has to come from a deeper check of the data.
    if (c.sound_statements) {
        const QString path = data(QStringLiteral("made_check.db"));
        write_file(path, made_db);
        SQLite::Database made(path.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(db::schema_description(made), db::program_schema_description());
        SQLite::Statement quick(made, "PRAGMA quick_check");
        ASSERT_TRUE(quick.executeStep());
        EXPECT_EQ(quick.getColumn(0).getString(), "ok");
    }

    // The list judges it as the restore will, and pruning never keeps it in place of a good one.
    const auto listed = service.list_backups();
    ASSERT_EQ(listed.size(), 2u);
    // The entry is looked up by its path, so the test does not rest on the order of the list.
    const auto made = std::find_if(listed.begin(), listed.end(), [&](const BackupInfo& e) { return e.path == archive; });
    ASSERT_NE(made, listed.end());
    EXPECT_EQ(made->is_valid, c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(made->error.toStdString(), corrupt.toStdString());
    }
    // One backup is to be kept. When the newer archive is accepted, it is the one and the older is
    // deleted, which gives 1. When it is refused, it does not count towards the one, the older
    // stays, and the result is 0. The refused archive is left in the folder.
    EXPECT_EQ(service.cleanup_old_backups(1), c.accepted ? 1 : 0);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(QFileInfo::exists(good), !c.accepted);

    // The schema is judged even when the caller asks for no verification. An accepted archive ends
    // the loop after its first round, because the live database is then the archive's and the
    // checks for an unchanged one no longer apply.
    for (const bool verify : {true, false}) {
        database.engine().close_all();
        // The digest is taken anew in each round because usernames() opens the database in
        // between. Comparing digests also keeps a failure message short.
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
                          // The table keeps its name and loses the program's columns, so a check
                          // of table names alone would let it pass.
                          db.exec("DROP TABLE users; CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, pw TEXT)");
                      },
                      false},
        HostileSchema{"missing_column", [](SQLite::Database& db) { db.exec("ALTER TABLE users DROP COLUMN password_hash"); },
                      false},
        HostileSchema{"extra_column", [](SQLite::Database& db) { db.exec("ALTER TABLE users ADD COLUMN nickname TEXT"); },
                      false},
        HostileSchema{"other_declared_type",
                      [](SQLite::Database& db) {
                          // Only the declared type differs. It decides how SQLite converts the
                          // values stored in the column.
                          db.exec(table_with(users(), QStringLiteral("password_hash TEXT"), QStringLiteral("password_hash BLOB")));
                      },
                      false},
        HostileSchema{"trigger",
                      [](SQLite::Database& db) {
                          // The tables are the program's own, and the trigger would act only
                          // later: with the first transaction recorded, it would mark all
                          // equipment and empty the audit log. The check therefore has to cover
                          // triggers as well as tables.
                          db.exec("CREATE TRIGGER scrap AFTER INSERT ON transactions BEGIN "
                                  "UPDATE equipment SET durum = 'hurda'; DELETE FROM audit_log; END");
                      },
                      false},
        HostileSchema{"view", [](SQLite::Database& db) { db.exec("CREATE VIEW everyone AS SELECT * FROM users"); }, false},
        HostileSchema{"missing_table", [](SQLite::Database& db) { db.exec("DROP TABLE audit_log"); }, false},
        HostileSchema{"extra_table", [](SQLite::Database& db) { db.exec("CREATE TABLE notes (x TEXT)"); }, false},
        // Constraints that keep every name and type but trap a later write of the program.
        HostileSchema{"check_blocking_every_sign_in",
                      [](SQLite::Database& db) {
                          // A user who has never signed in has a null here and passes, so the
                          // restored database looks sound. The first write of a time to last_login
                          // would fail.
                          db.exec(table_with(users(), QStringLiteral("last_login DATETIME,"),
                                             QStringLiteral("last_login DATETIME CHECK(last_login IS NULL),")));
                      },
                      false},
        HostileSchema{"check_blocking_every_audit_entry",
                      [](SQLite::Database& db) {
                          // The constraint is false for every row. An empty table still satisfies
                          // it, so it would show only when the first entry is written.
                          db.exec(table_with(audit_log(), QStringLiteral("PRIMARY KEY (id)"), QStringLiteral("PRIMARY KEY (id), CHECK (0)")));
                      },
                      false},
        HostileSchema{"unique_index_blocking_every_return",
                      [](SQLite::Database& db) { db.exec("CREATE UNIQUE INDEX one_each ON transactions (equipment_id)"); },
                      false},
        HostileSchema{"expression_index",
                      [](SQLite::Database& db) {
                          // For a name of one letter the inner value is -9223372036854775807 - 1 =
                          // -9223372036854775808. Its absolute value does not fit a signed 64-bit
                          // integer, and SQLite raises an error, so the row could not be written.
                          db.exec("CREATE INDEX overflow ON personnel (abs(-9223372036854775807 - length(ad)))");
                      },
                      false},
        HostileSchema{"generated_column_of_a_program_name",
                      [](SQLite::Database& db) {
                          // The column keeps its name and type but is computed, and SQLite refuses
                          // an INSERT that gives a value for a generated column.
                          db.exec(table_with(transactions(), QStringLiteral("note TEXT,"),
                                             QStringLiteral("note TEXT GENERATED ALWAYS AS (abs(-9223372036854775807 - id)) STORED,")));
                      },
                      false},
        HostileSchema{"primary_key_dropped",
                      [](SQLite::Database& db) {
                          // The comma and the line break before the clause are removed with it, as
                          // the statement would not parse with the comma left behind. Without the
                          // clause, id is an ordinary column that SQLite does not fill in.
                          db.exec(table_with(personnel(), QStringLiteral(", \n\tPRIMARY KEY (id)"), QString()));
                      },
                      false},
        HostileSchema{"primary_key_moved",
                      [](SQLite::Database& db) {
                          // With the key on value, two settings could not share a value, while two
                          // rows could have the same key.
                          db.exec(table_with(settings(), QStringLiteral("PRIMARY KEY (\"key\")"), QStringLiteral("PRIMARY KEY (value)")));
                      },
                      false},
        HostileSchema{"without_rowid",
                      [](SQLite::Database& db) {
                          // The option stands after the closing parenthesis, so the columns and
                          // the key read exactly as before. The check has to look at the table's
                          // options too.
                          db.exec(table_with(settings(), QStringLiteral("PRIMARY KEY (\"key\")\n)"),
                                             QStringLiteral("PRIMARY KEY (\"key\")\n) WITHOUT ROWID")));
                      },
                      false},
        HostileSchema{"conflict_clause",
                      [](SQLite::Database& db) {
                          // A row with a null equipment_id would be skipped without an error, so
                          // the program would take a transaction for recorded that is not there.
                          db.exec(table_with(transactions(), QStringLiteral("equipment_id INTEGER NOT NULL,"),
                                             QStringLiteral("equipment_id INTEGER NOT NULL ON CONFLICT IGNORE,")));
                      },
                      false},
        HostileSchema{"collation",
                      [](SQLite::Database& db) {
                          // An index takes over its column's collation, so in the unique index on
                          // username "Ali" and "ali" would count as the same name.
                          db.exec(table_with(users(), QStringLiteral("username VARCHAR(50) NOT NULL,"),
                                             QStringLiteral("username VARCHAR(50) NOT NULL COLLATE NOCASE,")));
                      },
                      false},
        HostileSchema{"default_value",
                      [](SQLite::Database& db) {
                          // Rows written with a role are not affected. One written without it
                          // would become an administrator instead of failing on the missing value.
                          db.exec(table_with(users(), QStringLiteral("role VARCHAR(20) NOT NULL,"),
                                             QStringLiteral("role VARCHAR(20) NOT NULL DEFAULT 'admin',")));
                      },
                      false},
        HostileSchema{"foreign_key_action",
                      [](SQLite::Database& db) {
                          // With foreign keys enforced, deleting a piece of equipment would
                          // silently delete its transactions too, where the program's own
                          // statement makes the delete fail.
                          db.exec(table_with(transactions(), QStringLiteral("REFERENCES equipment (id)"),
                                             QStringLiteral("REFERENCES equipment (id) ON DELETE CASCADE")));
                      },
                      false},
        // Sound statements over data that is not.
        HostileSchema{"index_that_does_not_match_its_table",
                      [](SQLite::Database& db) {
                          // The rows are needed because an empty index cannot disagree with its
                          // table.
                          db.exec("INSERT INTO audit_log (action, timestamp) VALUES ('LOGIN', '2025-03-04 10:00:00.000000'),"
                                  " ('LOGOUT', '2025-03-04 11:00:00.000000')");
                          // Each of two indexes declared over the other's column: quick_check sees nothing.
                          db.exec("PRAGMA writable_schema = ON");
                          // Taken together, the two statements still describe one index over
                          // action and one over timestamp, so the schema description stays the
                          // same. The stored entries do not move: the index now declared over
                          // timestamp still holds 'LOGIN' and 'LOGOUT'. The WHERE clause matters,
                          // as ELSE would otherwise rewrite all other statements.
                          db.exec("UPDATE sqlite_schema SET sql = CASE name"
                                  " WHEN 'ix_audit_log_action' THEN 'CREATE INDEX ix_audit_log_action ON audit_log (timestamp)'"
                                  " ELSE 'CREATE INDEX ix_audit_log_timestamp ON audit_log (action)' END"
                                  " WHERE name IN ('ix_audit_log_action', 'ix_audit_log_timestamp')");
                          db.exec("PRAGMA writable_schema = OFF");
                      },
                      false, true},
        HostileSchema{"row_referring_to_nothing",
                      [](SQLite::Database& db) {
                          // There is no equipment 7 and no user 9. SQLite accepts the row while
                          // foreign keys are not enforced, and quick_check does not look at
                          // references, so only a check of the foreign keys finds it.
                          db.exec("INSERT INTO transactions (equipment_id, type, timestamp, operator_user_id)"
                                  " VALUES (7, 'CIKIS', '2025-03-04 10:00:00.000000', 9)");
                      },
                      false, true},
        HostileSchema{"right_schema", {}, true, true},
        // Statements of earlier builds that differ from today's in their text alone.
        HostileSchema{"declared_types_in_lower_case",
                      [](SQLite::Database& db) {
                          // SQLite reads type names without regard to letter case, so this is the
                          // same column and must be accepted.
                          db.exec(table_with(users(), QStringLiteral("password_hash TEXT"), QStringLiteral("password_hash text")));
                      },
                      true, true},
        HostileSchema{"other_text_form",
                      [](SQLite::Database& db) {
                          // The statement mixes three ways of quoting names, both forms of
                          // comment, other letter case and a key declared on its column. SQLite
                          // makes the same table from it, so a comparison of the plain texts would
                          // wrongly refuse it.
                          db.exec(rebuilt(db::models::EquipmentCategory::table(),
                                          QStringLiteral("create table \"Equipment_Categories\" ( -- the kinds\n"
                                                         "  [name] varchar ( 100 ) not null unique, description Text,"
                                                         "  dynamic_schema json, /* key */ id integer not null primary key,"
                                                         "  `created_at` datetime not null, updated_at DateTime not null)")));
                          // REFERENCES without a column means the primary key of the other table,
                          // here id. A name for the constraint and ID in capitals change nothing
                          // either.
                          db.exec(rebuilt(db::models::EquipmentAccessory::table(),
                                          QStringLiteral("CREATE TABLE equipment_accessories (equipment_id INTEGER NOT NULL "
                                                         "REFERENCES equipment ON DELETE CASCADE, name VARCHAR(100) NOT NULL,"
                                                         " serial_no VARCHAR(100), notes TEXT, id INTEGER NOT NULL,"
                                                         " created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL,"
                                                         " CONSTRAINT pk PRIMARY KEY (ID))")));
                          // Names of tables and indexes are compared without regard to case, so
                          // this is still the program's index.
                          db.exec("DROP INDEX ix_users_username; CREATE UNIQUE INDEX IX_Users_Username ON \"users\"(username)");
                      },
                      true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The three attempts differ in what stands in the way: an engine still open, a lease that outlives
// close_all, and an engine for another file. Each calls the service directly, since the fixture's
// restore() would close the engine first.
TEST_F(RestoreTest, RefusesWhileTheProgramHoldsAConnection) {
    database.add_user(QStringLiteral("canlı"));
    const QString archive = service.create_backup();
    const QString refusal = QStringLiteral("Geri yükleme için önce tüm veritabanı bağlantıları kapatılmalıdır.");

    // Not closed at all.
    database.session().get_session([](db::Session& s) { s.db(); });
    try {
        // If the call returns, the next line records a failure; only a BackupError with the right
        // message passes.
        service.restore_backup(archive, database.engine());
        ADD_FAILURE() << "restored";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    // Closed, but a unit of work still holds its connection.
    {
        // The lease is taken before close_all and lives to the end of the block, so the connection
        // stays in use although the engine is closed.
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
    // By now the test database's own engine is closed and the lease is gone. What remains is that
    // the engine handed over belongs to another path, so its being closed proves nothing about the
    // live file.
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
    // The file is removed after the engine is closed, so no connection holds it. The restore must
    // then put the database in place with nothing to copy first.
    QFile::remove(live());
    restore(archive);
    EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty());
    EXPECT_EQ(usernames(), QStringList{QStringLiteral("yedekte")});
}

TEST_F(RestoreTest, ALeftoverTemporaryFolderIsEmptiedFirstAndRemoved) {
    database.add_user(QStringLiteral("canlı"));
    // What an interrupted restore left: it must not be taken for this archive's database.
    write_file(data(QStringLiteral("restore_temp/varnolek.db")), QByteArray(4096, 'z'));
    // If the folder were not emptied first, this photo would be taken for one of the archive's and
    // copied into the live photos.
    write_file(data(QStringLiteral("restore_temp/photos/old.jpg")), "old");
    const QString archive = QDir(service.get_backup_dir()).filePath(QStringLiteral("varnolek_backup_nodb.zip"));
    // The archive is readable and has a manifest but no database. Were the leftover varnolek.db
    // still in the folder, the restore could mistake it for the archive's.
    write_zip(archive, {{QStringLiteral("manifest.json"), R"({"version": "1.0", "files": []})"}});
    database.engine().close_all();
    const QByteArray before = read_file(live());

    EXPECT_EQ(restore_error(archive), QStringLiteral("Yedek dosyası geçersiz: veritabanı bulunamadı."));
    restore(archive, false);  // unverified: succeeds and leaves the live database as it is
    EXPECT_EQ(read_file(live()), before);
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("photos/old.jpg"))));
}

// The failure comes at the last step, when the journal is already set aside and the photos are
// already replaced. Both have to be undone for the data folder to be as it was.
TEST_F(RestoreTest, AFailedReplacePutsTheJournalAndThePhotosBack) {
    database.add_user(QStringLiteral("yedekte"));
    write_file(data(QStringLiteral("photos/S-1.jpg")), "arşivde bir");
    write_file(data(QStringLiteral("photos/S-2.jpg")), "arşivde iki");
    const QString archive = service.create_backup();
    write_file(data(QStringLiteral("photos/S-1.jpg")), "canlı bir");
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("photos/S-2.jpg"))));
    database.engine().close_all();
    // A live path that cannot be replaced by a file: the swap's last rename fails, after the photos'.
    QFile::remove(live());
    // Writing a file below the path makes varnolek.db a folder that is not empty, and no file can
    // be renamed over that.
    write_file(live() + QStringLiteral("/blocker"), "x");
    write_file(live() + QStringLiteral("-wal"), "journal of the current database");

    const QString message = restore_error(archive);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Geri yükleme başarısız: "))) << message.toStdString();
    EXPECT_EQ(read_file(live() + QStringLiteral("-wal")), "journal of the current database");
    // S-1.jpg was overwritten by the archive's version and has its live content again. S-2.jpg was
    // missing before the restore, so undoing means removing it, and the listing holds S-1.jpg
    // alone.
    EXPECT_EQ(read_file(data(QStringLiteral("photos/S-1.jpg"))), "canlı bir");
    EXPECT_EQ(QDir(data(QStringLiteral("photos"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("S-1.jpg")});
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
    EXPECT_TRUE(QDir(data_dir).entryList({QStringLiteral("varnolek_pre_restore_*")}).isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("Restore failed: ")));
    // The success message may be logged only once the swap stands, or the log would contradict the
    // error the user sees.
    EXPECT_FALSE(logs.contains(QStringLiteral("Database restored successfully")));
}

#ifdef __linux__
// Every file the process writes is cut at `bytes` while the object lives (the signal that would
// end the process is ignored, so the write fails instead).
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without special rights.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit takes effect, so no write can meet the limit
        // while the signal would still end the process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The undoing runs the other way round: the limit goes first and the signal's old handling
        // comes back after it.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would lift the limit when it is destroyed, while the first object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(RestoreTest, AWriteFailureHalfwayLeavesTheDataFolderAsItWas) {
    database.add_user(QStringLiteral("yedekte"));
    // The large photo is 3 MiB, three times the limit, so writing it out fails. The small one
    // shows whether a file that would fit is left half restored.
    write_file(data(QStringLiteral("photos/S-1.jpg")), QByteArray(3 << 20, 'p'));
    write_file(data(QStringLiteral("photos/S-2.jpg")), "arşivde iki");
    const QString archive = service.create_backup();
    database.add_user(QStringLiteral("canlı"));
    write_file(data(QStringLiteral("photos/S-1.jpg")), "canlı bir");
    write_file(data(QStringLiteral("photos/S-2.jpg")), "canlı iki");
    database.engine().close_all();
    const QByteArray before = read_file(live());
    const QStringList folder_before = data_folder();

    // The database and the safety copy fit under the limit; the large photo does not.
    ASSERT_LT(read_file(live()).size(), 1 << 20);
    // The message is declared outside the block so that the limit is lifted before the checks run.
    QString message;
    {
        FileSizeLimit limit(1 << 20);
        message = restore_error(archive);
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("Geri yükleme başarısız: "))) << message.toStdString();
    EXPECT_EQ(read_file(live()), before);
    // The equal listing means that neither restore_temp nor a safety copy was left behind.
    EXPECT_EQ(data_folder(), folder_before);
    EXPECT_EQ(read_file(data(QStringLiteral("photos/S-1.jpg"))), "canlı bir");
    EXPECT_EQ(read_file(data(QStringLiteral("photos/S-2.jpg"))), "canlı iki");
    EXPECT_EQ(QDir(data(QStringLiteral("photos"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("S-1.jpg"), QStringLiteral("S-2.jpg")}));
    EXPECT_EQ(usernames(), (QStringList{QStringLiteral("yedekte"), QStringLiteral("canlı")}));
}
#endif

// The free space is judged for all that the restore writes: refused whole when short, done whole
// when it fits (also where one more copy of the photos would not have).
TEST_F(RestoreTest, OnANearlyFullDiskTheRestoreIsRefusedOrDoneWhole) {
    // The disk holds 24 MiB. Mounting it may not be possible where the tests run, and the test is
    // then skipped rather than failed.
    testing::SmallDisk disk(24 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
    database.add_user(QStringLiteral("yedekte"));
    QByteArray photo(3 << 20, Qt::Uninitialized);
    // The pattern makes the bytes vary with their position, so a piece that is missing or
    // misplaced shows in the comparison: the first byte is 0, the second the low byte of 7919 >> 3
    // = 989, which is 221.
    for (qsizetype i = 0; i < photo.size(); ++i) photo[i] = char((i * 7919) >> 3);
    write_file(data(QStringLiteral("photos/S-1.jpg")), photo);
    // The archive is made in the ordinary data folder, off the small disk, so its own size takes
    // none of the space measured below.
    const QString archive = service.create_backup();

    // The live data folder lies on the small disk, with a database and a photo of its own.
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("veri"));
    const QString folder_db = QDir(folder).filePath(QStringLiteral("varnolek.db"));
    auto engine = db::create_db_engine(folder_db);
    db::DatabaseSession live_session(engine);
    live_session.create_all();
    live_session.get_session([](db::Session& s) {
        db::models::User user;
        user.username = QStringLiteral("canlı");
        user.password_hash = QStringLiteral("x");
        user.role = QStringLiteral("admin");
        s.add(user);
    });
    write_file(QDir(folder).filePath(QStringLiteral("photos/S-1.jpg")), "canlı fotoğraf");
    // Once the engine is closed, the size of the database file can be taken, and the restore does
    // not refuse for an open connection.
    engine->close_all();
    BackupService on_disk(AppConfig(QStringLiteral("development"), folder));
    // The engine is closed again after reading, so the helper leaves it in the state that a
    // restore needs.
    const auto names_there = [&] {
        engine->reopen();
        QStringList names;
        live_session.get_session([&](db::Session& s) {
            for (const auto& u : s.select<db::models::User>(QStringLiteral("ORDER BY id"))) names << u.username;
        });
        engine->close_all();
        return names;
    };
    // Unlike data_folder(), this goes into the sub-folders too, so a working copy left among the
    // photos would be seen.
    const auto listing = [&] {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) all << it.next();
        all.sort();
        return all;
    };

    // What it writes: the members it extracts, the safety copy, the photo's working copy.
    qint64 needed = QFileInfo(folder_db).size();
    // The sizes are those of the unpacked members, which is what lands on the disk. Logs are left
    // out because the restore does not extract them. The live database counted before stands for
    // the safety copy.
    for (const auto& member : read_zip(archive))
        if (!member.name.startsWith(QLatin1String("logs/"))) needed += member.data.size();
    const QByteArray live_before = read_file(folder_db);
    const QStringList before = listing();

    // The disk is 256 KiB short of the need, so the restore must refuse it. The listing and the
    // live bytes then show that nothing was begun.
    disk.leave_free(needed - (256 << 10));
    try {
        on_disk.restore_backup(archive, *engine);
        ADD_FAILURE() << "restored";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Geri yükleme başarısız: Diskte yeterli boş alan yok."));
    }
    EXPECT_EQ(read_file(folder_db), live_before);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(QDir(folder).filePath(QStringLiteral("photos/S-1.jpg"))), "canlı fotoğraf");

    // Now 512 KiB are to spare. One more copy of the 3 MiB photo would not fit into that, so the
    // restore succeeds only if it makes no such copy.
    disk.leave_free(needed + (512 << 10));
    on_disk.restore_backup(archive, *engine);
    EXPECT_EQ(names_there(), QStringList{QStringLiteral("yedekte")});
    EXPECT_EQ(read_file(QDir(folder).filePath(QStringLiteral("photos/S-1.jpg"))), photo);
    // The single name shows that no working copy stays beside the restored photo.
    EXPECT_EQ(QDir(QDir(folder).filePath(QStringLiteral("photos"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("S-1.jpg")});
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("restore_temp"))));
}

TEST_F(RestoreTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeExtraction) {
    database.add_user(QStringLiteral("canlı"));
    const auto members = read_zip(service.create_backup());
    // The photo goes in at index 1, and that entry declares 1 << 50 = 1,125,899,906,842,624 bytes
    // while its data is the four bytes "tiny". The restore has to judge the space by the declared
    // sizes, before it unpacks a member.
    const QString archive = QDir(service.get_backup_dir()).filePath(QStringLiteral("varnolek_backup_huge.zip"));
    // A photo entry that claims a petabyte: no disk here has that much free.
    write_zip_declaring(archive, {members[0], {QStringLiteral("photos/big.jpg"), "tiny"}, members[1]}, 1, 1ULL << 50);
    database.engine().close_all();
    const QByteArray before = read_file(live());
    const QStringList folder_before = data_folder();

    // Verification is off, so the refusal comes from the check of the free space and not from the
    // manifest.
    EXPECT_EQ(restore_error(archive, false), QStringLiteral("Geri yükleme başarısız: Diskte yeterli boş alan yok."));
    EXPECT_EQ(read_file(live()), before);
    EXPECT_EQ(data_folder(), folder_before);
}

TEST_F(RestoreTest, AMissingArchiveChangesNothing) {
    const QString missing = data(QStringLiteral("yok.zip"));
    logs.clear();
    EXPECT_EQ(restore_error(missing), QStringLiteral("Yedek dosyası bulunamadı."));
    // The opening message is the only one: a missing file is reported to the caller and not logged
    // as a failed restore.
    EXPECT_EQ(logs.messages(), QStringList{QStringLiteral("Restoring from backup: ") + missing});
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("restore_temp"))));
}

// The database member is deflated in blocks on every core and copied into the archive as it is:
// the archive must read as a standard ZIP everywhere, and come back whole.
TEST_F(RestoreTest, ADatabaseOfManyDeflateBlocksReadsBackEverywhereAndComesBackWhole) {
    // The result puts the number of rows, the total length of the values and a digest of their
    // beginnings into one string, to be compared before and after.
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
        // The fixed start gives the same rows on each run. The unsigned product wraps at 32 bits,
        // which C++ defines, and the low eight bits are dropped because they repeat after short
        // periods.
        std::uint32_t x = 12345;
        for (int i = 0; i < 20000; ++i) {
            std::string value;
            // Each value gets at least 300 bytes, so 20,000 rows hold at least 6,000,000 bytes.
            // That is more than the 5,242,880 the script asks for, and enough for several blocks.
            while (value.size() < 300) {
                x = x * 1103515245u + 12345u;
                value += "tüfek şarjör " + std::to_string(x >> 8) + ' ';
            }
            insert.bind(1, "k" + std::to_string(i));
            insert.bind(2, value);
            insert.exec();
            // A statement that has run must be reset before new values can be bound to it.
            insert.reset();
        }
    });
    const QString before = fingerprint();
    // The description has a letter outside ASCII, which must come back unchanged from the manifest
    // further down.
    const QString archive = service.create_backup(QStringLiteral("büyük"));

    QProcess unzip;
    unzip.setProcessChannelMode(QProcess::MergedChannels);
    unzip.start("unzip", {"-t", archive});
    ASSERT_TRUE(unzip.waitForFinished(120000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // Python's zipfile checks every CRC and reads the member; the manifest's digest and size are its own.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    // A failed assertion in the script prints its traceback into the merged output, so the
    // comparison below fails and shows the reason. The database is expected to be the first entry
    // in the manifest's list.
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

    // The live rows are deleted first, so an equal fingerprint afterwards can only come from the
    // archive.
    database.session().get_session([](db::Session& s) { s.db().exec("DELETE FROM settings"); });
    restore(archive);
    // The restore left the engine closed, and the fingerprint needs a connection to the restored
    // file.
    database.engine().reopen();
    EXPECT_EQ(fingerprint(), before);
}

}  // namespace
}  // namespace varnolek::core
