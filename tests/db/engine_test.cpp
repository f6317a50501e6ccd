// The engine over the database file: folder and file creation, the connection settings on every
// connection, reuse, closing for a restore, the probe and the statement echo.
#include "tests/support/database_damage.h"
#include "tests/support/db_builder.h"
#include "tests/support/temp_data_dir.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/schema.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace varnolek::db {
namespace {

using testing::TempDataDir;
using testing::TestDatabase;

// Returns the first column of the first row as text, so numeric and textual settings can be
// compared alike. The name is joined into the statement because SQLite takes no bound parameter
// there; pass only fixed names.
QString pragma(Session& s, const char* name) {
    SQLite::Statement q(s.db(), std::string("PRAGMA ") + name);
    q.executeStep();
    return read_text(q.getColumn(0));
}

// Calls the SQL function search_fold on this session's connection. Without a text the parameter
// stays unbound, which SQLite reads as NULL, so NULL input can be tested through the same
// statement.
std::optional<QString> folded(Session& s, const std::optional<QString>& text) {
    SQLite::Statement q(s.db(), "SELECT search_fold(?)");
    if (text) q.bind(1, text->toStdString());
    q.executeStep();
    return read_optional_text(q.getColumn(0));
}

QStringList settings_of(Session& s) {
    return {pragma(s, "foreign_keys"), pragma(s, "journal_mode"), pragma(s, "synchronous"),
            pragma(s, "cache_size"), pragma(s, "temp_store"), pragma(s, "busy_timeout"),
            folded(s, QStringLiteral("İSMAİL Işık")).value_or(QStringLiteral("(null)"))};
}

// The values are written as SQLite reports them, numbers and not keywords: synchronous reads 1 for
// NORMAL and temp_store reads 2 for MEMORY. The last entry is the folded form of the text in
// settings_of.
const QStringList EXPECTED_SETTINGS{"1", "wal", "1", "-64000", "2", "5000", "ismail işik"};

TEST(Engine, MakesTheMissingFolderButNotTheFile) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("a/b/varnolek.db"));
    // Creating the engine makes the parent folders a/b but opens nothing; the file appears only
    // once the session below runs its first statement.
    auto engine = create_db_engine(path);
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a/b"))).isDir());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(engine->path(), path);

    DatabaseSession database(engine);
    EXPECT_EQ(database.get_session([](Session& s) { return pragma(s, "journal_mode"); }), QStringLiteral("wal"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST(Engine, EveryConnectionHasTheSettingsAndIdleOnesAreReused) {
    TestDatabase database;
    // Setting up the test database may already have opened connections, so the count is compared
    // with this starting value and not with a fixed number.
    const auto opened = database.engine().connections_opened();
    database.session().get_session([&](Session& outer) {
        EXPECT_EQ(settings_of(outer), EXPECTED_SETTINGS);
        // Nested on purpose: the outer session still holds its connection, so the inner one cannot
        // be given the same. That is why two connections are the least expected below, and why no
        // more than the earlier count are needed if that was already higher.
        database.session().get_session([&](Session& inner) { EXPECT_EQ(settings_of(inner), EXPECTED_SETTINGS); });
    });
    EXPECT_EQ(database.engine().connections_opened(), std::max<std::size_t>(opened, 2));

    const auto before = database.engine().connections_opened();
    // These sessions run one after the other, and each gives its connection back before the next
    // starts, so three rounds must not open a new one.
    for (int i = 0; i < 3; ++i) database.session().get_session([](Session& s) { settings_of(s); });
    EXPECT_EQ(database.engine().connections_opened(), before);
}

// Two connections each read a table three times SQLite's memory limit, a row to a page: each may
// cache 64000 KiB, yet together they hold no more than the limit (the caches reuse their pages).
TEST(Engine, ThePageCachesOfAllConnectionsStayWithinTheProcessLimit) {
    TempDataDir dir;
    DatabaseSession database(create_db_engine(dir.file(QStringLiteral("large.db"))));
    // A negative argument only asks for the limit and leaves it unchanged. The limit belongs to
    // the process and not to one connection.
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), DATABASE_MEMORY_LIMIT);
    // Two 3000-byte blobs do not fit into one 4096-byte page, so this many rows take about as many
    // pages, three times the limit in all.
    const std::int64_t rows = 3 * DATABASE_MEMORY_LIMIT / 4096;
    database.get_session([&](Session& s) {
        s.db().exec("CREATE TABLE large (id INTEGER PRIMARY KEY, content BLOB)");
        SQLite::Statement insert(s.db(), "INSERT INTO large (content) VALUES (randomblob(3000))");
        for (std::int64_t i = 0; i < rows; ++i) {
            insert.exec();
            // The statement has to be reset before it can run again; without this the second
            // exec() would throw.
            insert.reset();
        }
    });
    // Adding up the lengths along with the count confirms that the scan covered all rows with
    // their full content. ASSERT_TRUE leaves only this lambda, which therefore has to return void.
    const auto read_all = [&](Session& s) {
        SQLite::Statement q(s.db(), "SELECT count(*), sum(length(content)) FROM large");
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt64(), rows);
        EXPECT_EQ(q.getColumn(1).getInt64(), rows * 3000);
    };
    database.get_session([&](Session& first) {
        read_all(first);
        // The second session runs inside the first, so both connections and their caches are alive
        // when the memory is measured.
        database.get_session([&](Session& second) {
            read_all(second);
            // Shows that the memory stays low because of the shared limit, and not because this
            // connection was given a smaller cache.
            EXPECT_EQ(pragma(second, "cache_size"), QStringLiteral("-64000"));
            // Filled up to the limit (SQLite counts its memory, which the limit needs), and no further
            // than a soft limit's margin: without it each cache would hold the whole table.
            EXPECT_GT(sqlite3_memory_used(), DATABASE_MEMORY_LIMIT / 2);
            EXPECT_LT(sqlite3_memory_used(), DATABASE_MEMORY_LIMIT * 3 / 2);
        });
    });
}

TEST(Engine, TheSearchFoldTakesTurkishCapitalsAndLeavesWildCards) {
    TestDatabase database;
    const struct {
        std::optional<QString> text;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("İsmail"), QStringLiteral("ismail")},
        {QStringLiteral("ISMAIL"), QStringLiteral("ismail")},
        {QStringLiteral("ısmaıl"), QStringLiteral("ismail")},
        {QStringLiteral("ŞULE ÇAĞLAR ÖĞÜT"), QStringLiteral("şule çağlar öğüt")},
        {QStringLiteral("AB_%c"), QStringLiteral("ab_%c")},
        {QStringLiteral("ÀÉ Straße"), QStringLiteral("àé straße")},
        {QString(), QString()},
        {std::nullopt, std::nullopt},
    };
    database.session().get_session([&](Session& s) {
        for (const auto& c : cases) {
            EXPECT_EQ(folded(s, c.text), c.expected) << c.text.value_or(QStringLiteral("(null)")).toStdString();
            // Runs the same case through the C++ function, so a term folded in code matches a
            // column folded in SQL. It takes a plain text, which leaves out the NULL case;
            // wherever text is set, expected is set too, so both dereferences hold a value.
            if (c.text) {
                EXPECT_EQ(search_fold(*c.text), *c.expected);
            }
        }
    });
}

TEST(Engine, NonDatabaseFileFailsAtTheFirstStatementAndTheProbeSaysFalse) {
    TempDataDir dir;
    const QString path = dir.file(QStringLiteral("varnolek.db"));
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();

    auto engine = create_db_engine(path);  // does not look at the file
    EXPECT_THROW(create_all(*engine), SQLite::Exception);
    EXPECT_FALSE(verify_database(*engine));
    // Both failed attempts above must have given their connection back, or it would count as in
    // use for good.
    EXPECT_EQ(engine->in_use(), 0u);
}

TEST(Engine, ProbeAnswersForHealthyAndUnopenableFiles) {
    TestDatabase database;
    EXPECT_TRUE(verify_database(database.engine()));

    TempDataDir dir;
    auto on_a_folder = create_db_engine(dir.path());  // a folder cannot be opened as a database
    EXPECT_FALSE(verify_database(*on_a_folder));
}

TEST(Engine, CloseAllReleasesTheFileUntilReopened) {
    TestDatabase database;
    database.add_category(QStringLiteral("Tabanca"));
    const QString wal = database.path() + QStringLiteral("-wal");
    // The write above went to the journal beside the file, which stays there while a pooled
    // connection is open. This makes its absence after close_all() meaningful.
    EXPECT_TRUE(QFile::exists(wal));

    database.engine().close_all();
    EXPECT_TRUE(database.engine().is_closed());
    EXPECT_FALSE(QFile::exists(wal));  // the last connection merged its journal into the file
    // A closed engine makes a session throw, while the probe reports the same state as false.
    // After reopen() sessions work again and find the category written before closing.
    EXPECT_THROW(database.session().get_session([](Session& s) { s.db(); }), EngineClosedError);
    EXPECT_FALSE(verify_database(database.engine()));

    database.engine().reopen();
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories"), 1);
}

TEST(Engine, ConnectionInUseAtCloseAllIsClosedWhenItComesBack) {
    TestDatabase database;
    database.session().get_session([&](Session& s) {
        // The query makes this session hold a working connection before close_all() is called from
        // inside it.
        s.count<models::User>();
        database.engine().close_all();
        // close_all() returns without waiting for the borrowed connection and leaves it counted as
        // in use.
        EXPECT_EQ(database.engine().in_use(), 1u);
    });
    // When the session ends, its connection is closed and does not go back to the idle ones. The
    // missing journal file shows that it was the last one open on the file.
    EXPECT_EQ(database.engine().in_use(), 0u);
    EXPECT_FALSE(QFile::exists(database.path() + QStringLiteral("-wal")));
}

TEST(Engine, PoolServesUnitsOfWorkOnSeveralThreads) {
    TestDatabase database;
    // Each of the 50 rounds is its own unit of work, so the threads keep borrowing and returning
    // connections and compete for the write lock. The thread number in the name keeps names apart:
    // thread 1 writes K1-0 to K1-49.
    const auto work = [&](int thread) {
        for (int i = 0; i < 50; ++i) {
            database.session().get_session([&](Session& s) {
                models::EquipmentCategory c;
                c.name = QStringLiteral("K%1-%2").arg(thread).arg(i);
                s.add(c);
                s.count<models::EquipmentCategory>();
            });
        }
    };
    std::thread a(work, 1), b(work, 2);
    // The main thread is the third worker, which gives 3 × 50 = 150 rows. Both threads use
    // `database` by reference and must be joined before it is read below or destroyed.
    work(3);
    a.join();
    b.join();
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories"), 150);
    EXPECT_EQ(database.engine().in_use(), 0u);
}

// A write SQLite could not make is named by its cause; an I/O error while the database's files
// cannot be written is the read-only file it is (SQLite sees only the failed write).
TEST(Engine, AFailedWriteIsNamedByItsCause) {
    // `code` is what the work throws and `code_out` what the caller of get_session() receives.
    // They differ in one case only: a failed write while the journal is read-only. A message of
    // nullopt means that the error is not a failed write with a text of its own.
    struct Case {
        const char* name;
        int code;
        bool read_only_journal;
        int code_out;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"a full disk", SQLITE_FULL, false, SQLITE_FULL, QStringLiteral("Diskte yeterli boş alan yok.")},
        {"a file opened read-only", SQLITE_READONLY, false, SQLITE_READONLY, DATABASE_READ_ONLY_MESSAGE},
        {"a failing disk", SQLITE_IOERR_WRITE, false, SQLITE_IOERR_WRITE, DISK_ERROR_MESSAGE},
        {"a file made read-only while open", SQLITE_IOERR_WRITE, true, SQLITE_READONLY, DATABASE_READ_ONLY_MESSAGE},
        {"any other error", SQLITE_CONSTRAINT, true, SQLITE_CONSTRAINT, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database;
        // A first write creates the journal file, which the read-only cases need to have in place.
        database.session().get_session([](Session& s) { s.db().exec("CREATE TABLE t (x)"); });
        // Declared after `database`, so it is destroyed first and its hold on the journal ends
        // before the database is taken down.
        std::optional<testing::ReadOnlyFile> read_only;
        if (c.read_only_journal) {
            read_only.emplace(database.path() + QStringLiteral("-wal"));
            // Skipping leaves the whole test and not just this round. The first three cases need
            // no read-only file and have run by then.
            if (!read_only->ok()) GTEST_SKIP() << "no way to make a file read-only here";
        }
        try {
            // The error is thrown by hand, so no real disk fault is needed. get_session() must
            // look at the files before passing it on: SQLITE_IOERR_WRITE becomes SQLITE_READONLY
            // with a read-only journal, while SQLITE_CONSTRAINT keeps its code with the same
            // journal.
            database.session().get_session([&](Session&) { throw SQLite::Exception("disk I/O error", c.code); });
            ADD_FAILURE() << "no error";
        } catch (const SQLite::Exception& e) {
            EXPECT_EQ(e.getErrorCode(), c.code_out);
            EXPECT_STREQ(e.what(), "disk I/O error") << "SQLite's words for the log";
            EXPECT_EQ(write_failure_message(e), c.message);
        }
    }
}

TEST(Engine, KeyIsOneQuotedLiteral) {
    // A quote inside the key is doubled, the SQL way of writing one within a literal: a'b becomes
    // 'a''b'.
    EXPECT_EQ(key_pragma(QStringLiteral("abc")), "PRAGMA key = 'abc'");
    EXPECT_EQ(key_pragma(QStringLiteral("a'b")), "PRAGMA key = 'a''b'");

    // A key that tries to end the literal stays inside it (this SQLite ignores the key itself).
    TempDataDir dir;
    auto engine = create_db_engine(dir.file(QStringLiteral("varnolek.db")), false,
                                   QStringLiteral("x'; DROP TABLE users; --"));
    create_all(*engine);
    DatabaseSession database(engine);
    // The count would throw if the users table had been dropped, so 0 means that the text after
    // the quote did not run. The next check shows that the settings are still applied after a key.
    EXPECT_EQ(database.get_session([](Session& s) { return s.count<models::User>(); }), 0);
    database.get_session([](Session& s) { EXPECT_EQ(settings_of(s), EXPECTED_SETTINGS); });
}

TEST(Engine, EchoWritesStatementTextsWithoutTheirValues) {
    for (const bool echo : {true, false}) {
        SCOPED_TRACE(echo);
        TempDataDir dir;
        auto engine = create_db_engine(dir.file(QStringLiteral("varnolek.db")), echo);
        create_all(*engine);
        DatabaseSession database(engine);
        ::testing::internal::CaptureStdout();
        // Output is captured only from here, so the statements of create_all() above cannot
        // satisfy the search for COMMIT.
        database.get_session([](Session& s) {
            models::User u;
            u.username = QStringLiteral("admin");
            u.password_hash = QStringLiteral("$argon2id$SECRET-HASH");
            u.full_name = QStringLiteral("Gizli Kişi");
            s.add(u);
        });
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The INSERT is echoed with its text alone. With echo off the output has to be completely
        // empty.
        if (echo) {
            EXPECT_NE(out.find("INSERT INTO users"), std::string::npos) << out;
            EXPECT_NE(out.find("COMMIT"), std::string::npos);
        } else {
            EXPECT_EQ(out, "");
        }
        // Checked in both rounds: even with echo on, neither the password hash nor the full name
        // may appear, since both are values of the echoed INSERT.
        EXPECT_EQ(out.find("SECRET-HASH"), std::string::npos);
        EXPECT_EQ(out.find("Gizli"), std::string::npos);
    }
}

}  // namespace
}  // namespace varnolek::db
