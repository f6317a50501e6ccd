// The start's look at the database file, the faults read from the database layer's errors, and
// the Turkish texts that tell them.
#include "varnolek/db/file_check.h"

#include "tests/support/database_damage.h"
#include "tests/support/temp_data_dir.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace varnolek::db {
namespace {

using Kind = DatabaseFault::Kind;

// Gives each test its own data folder and the path of a database file in it that does not exist
// yet. Tests first create the state they need, with make_database() or write(), and then look at
// the file.
class FileCheckTest : public testing::DataDirTest {
public:  // the table of cases below prepares the file through these
    QString path = data_dir.file(QStringLiteral("varnolek.db"));

    // A database of several pages, closed, its journal folded back into the file.
    void make_database() {
        {
            // The inner scope closes the database before the check below; closing the last
            // connection is what folds the journal back into the file. Tests that cut or zero
            // parts of the file rely on this, since a leftover journal could still hold the pages.
            DatabaseSession database(create_db_engine(path));
            database.create_all();
            database.get_session([](Session& s) {
                // 200 entries with 200 characters each make at least 40,000 bytes, enough for
                // several pages, so that half of the file is clearly too little.
                for (int i = 0; i < 200; ++i) {
                    models::AuditLog entry;
                    entry.action = QStringLiteral("LOGIN");
                    entry.details = QString(200, QLatin1Char('x'));
                    s.add(entry);
                }
            });
        }
        // ASSERT_FALSE returns only from make_database(); the calling test goes on with the
        // failure already recorded.
        ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    }
    // Replaces the whole content, because opening with WriteOnly alone truncates the file. The
    // bytes are flushed when `file` closes at the end of the function, so the caller can read them
    // at once.
    void write(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// One state of the file and what the check should say of it. A kind of nullopt means that no fault
// is expected, and `reason` is then not looked at.
struct DamageCase {
    const char* name;
    // Receives the running fixture as an argument because the cases are built when the tests are
    // registered, before a data folder or a path exists.
    std::function<void(FileCheckTest&)> make;
    std::optional<Kind> kind;
    const char* reason;  // the start of the Turkish reason
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because FileCheckTest is already a test class; TestWithParam would bring
// in a second Test base.
class FileCheckCaseTest : public FileCheckTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(FileCheckCaseTest, FindsWhatIsWrongWithoutReadingTheWholeFile) {
    GetParam().make(*this);
    const auto fault = check_database_file(path);
    // Has to be an assertion: it guarantees that fault and expected kind are either both set or
    // both missing, so after the return below both can be dereferenced.
    ASSERT_EQ(fault.has_value(), GetParam().kind.has_value()) << (fault ? fault->detail : "no fault");
    if (!fault) return;
    EXPECT_EQ(fault->kind, *GetParam().kind);
    // Only the beginning is compared, since the reason for a truncated file goes on after the
    // expected text.
    EXPECT_TRUE(fault->reason.startsWith(QString::fromUtf8(GetParam().reason))) << fault->reason.toStdString();
    EXPECT_FALSE(fault->detail.empty());
}

// A missing and an empty file are no faults. Sixteen bytes with the right signature are still no
// database, because the rest of the header is not there. The lambda at the end uses the case name
// in the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, FileCheckCaseTest,
    ::testing::Values(
        DamageCase{"missing", [](FileCheckTest&) {}, std::nullopt, ""},
        DamageCase{"empty", [](FileCheckTest& t) { t.write(QByteArray()); }, std::nullopt, ""},
        DamageCase{"healthy", [](FileCheckTest& t) { t.make_database(); }, std::nullopt, ""},
        DamageCase{"not_a_database", [](FileCheckTest& t) { t.write(QByteArray(4096, 'x')); }, Kind::Damaged,
                   "Dosya bir SQLite veritabanı değil."},
        DamageCase{"header_cut_short", [](FileCheckTest& t) { t.write(QByteArray("SQLite format 3\0", 16)); },
                   Kind::Damaged, "Dosya bir SQLite veritabanı değil."},
        DamageCase{"truncated",
                   [](FileCheckTest& t) {
                       t.make_database();
                       // The header at the start survives the cut and still states the full size,
                       // so the loss shows from comparing it with the real size, without reading
                       // the pages.
                       testing::truncate_file(t.path, QFileInfo(t.path).size() / 2);
                   },
                   Kind::Damaged, "Dosya eksik: başlığına göre "},
        DamageCase{"schema_page_zeroed",
                   [](FileCheckTest& t) {
                       t.make_database();
                       testing::zero_schema_page(t.path);
                   },
                   Kind::Damaged, "Veritabanının yapısı okunamıyor."},
        // A damaged table page is found only when it is read: by the error it gives then.
        DamageCase{"table_page_zeroed",
                   [](FileCheckTest& t) {
                       t.make_database();
                       testing::zero_root_page(t.path, QStringLiteral("users"));
                   },
                   std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCheckTest, AFileThatCannotBeWrittenIsReadOnlyAndSoIsAWriteRefusedAsReadOnly) {
    make_database();
    {
        // The block ends the read-only state before the second half, where the refusal comes from
        // how the connection was opened and not from the file.
        testing::ReadOnlyFile read_only(path);
        if (!read_only.ok()) GTEST_SKIP() << "no way to make a file read-only here";
        const auto fault = check_database_file(path);
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->kind, Kind::ReadOnly);
        EXPECT_EQ(fault->reason, QStringLiteral("Program bu dosyaya yazamıyor."));
    }
    // What the database layer says when it may only read.
    SQLite::Database reader(path.toStdString(), SQLite::OPEN_READONLY);
    // The connection was opened with OPEN_READONLY, so the DELETE is refused even though the file
    // can be written. fault_of() must give this error the same kind that the check of the file
    // gave above.
    try {
        reader.exec("DELETE FROM audit_log");
        FAIL() << "the write went through";
    } catch (const SQLite::Exception& e) {
        const auto fault = fault_of(e);
        ASSERT_TRUE(fault.has_value()) << e.what();
        EXPECT_EQ(fault->kind, Kind::ReadOnly);
        // The database layer's own words are kept unchanged as the detail, apart from the Turkish
        // reason.
        EXPECT_EQ(fault->detail, std::string(e.what()));
    }
}

TEST_F(FileCheckTest, OnlyTheErrorsOfADamagedOrReadOnlyFileNameAFault) {
    make_database();
    // Only the root page of one table is lost; the schema stays readable, so the file still opens
    // and the statements on other tables below fail for their own reasons.
    testing::zero_root_page(path, QStringLiteral("users"));
    // Opens a new connection for each statement, so no page cached earlier can hide the damage,
    // and turns the error into a fault. An empty result means that the error names no fault; if
    // the statement did not fail at all, the result is empty too, but a failure is recorded.
    const auto error_of = [&](const char* sql) -> std::optional<DatabaseFault> {
        try {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.exec(sql);
        } catch (const std::exception& e) {
            return fault_of(e);
        }
        ADD_FAILURE() << "no error from " << sql;
        return std::nullopt;
    };
    const auto malformed = error_of("SELECT * FROM users");
    ASSERT_TRUE(malformed.has_value());
    EXPECT_EQ(malformed->kind, Kind::Damaged);
    EXPECT_EQ(malformed->reason, QStringLiteral("Veritabanının bir bölümü okunamıyor."));
    EXPECT_EQ(malformed->detail, "database disk image is malformed");

    // An unknown table and a refused insert are errors of the same exception type, yet they say
    // nothing about the file, so they must not be reported as damage.
    EXPECT_FALSE(error_of("SELECT * FROM no_such_table").has_value());
    EXPECT_FALSE(error_of("INSERT INTO settings (key, value) VALUES (NULL, NULL)").has_value());
    EXPECT_FALSE(fault_of(std::runtime_error("database disk image is malformed")).has_value())
        << "only the database layer's own errors count, never a text";

    // Overwrites the whole file, signature included. The same query that gave the "malformed"
    // fault above must now give the reason for a file that is no database.
    write(QByteArray(4096, 'x'));
    const auto not_a_database = error_of("SELECT * FROM users");
    ASSERT_TRUE(not_a_database.has_value());
    EXPECT_EQ(not_a_database->reason, QStringLiteral("Dosya bir SQLite veritabanı değil."));
}

// The box names the file and says what to do, in Turkish only: the backups folder and the steps
// of restoring an archive by hand for a damaged file, the permission for a read-only one.
TEST_F(FileCheckTest, TheMessagesNameTheFileAndWhatToDo) {
    // The messages show paths with the platform's separators, so the expected ones are converted
    // the same way; otherwise the comparisons would fail on Windows.
    const QString native = QDir::toNativeSeparators(path);
    const QString backups = QDir::toNativeSeparators(data_dir.file(QStringLiteral("backups")));
    const QString damaged =
        fault_message({Kind::Damaged, QStringLiteral("Veritabanının bir bölümü okunamıyor."), "database disk image is malformed"},
                      path);
    // Fixes the order of the opening: the file, the reason, an empty line, then the backups
    // folder, which is named although it does not exist yet.
    EXPECT_TRUE(damaged.startsWith(QStringLiteral("Veritabanı dosyası bozuk: ") + native +
                                   QStringLiteral("\nVeritabanının bir bölümü okunamıyor.\n\nYedekler: ") + backups))
        << damaged.toStdString();
    for (const char* step : {"1. Programı kapatın.", "varnolek.db-wal", "En yeni yedek arşivini", "photos", "4. Programı yeniden başlatın."})
        EXPECT_TRUE(damaged.contains(QString::fromUtf8(step))) << step;
    // The detail passed in above contains this English word; it must not reach the text shown to
    // the user.
    EXPECT_FALSE(damaged.contains(QStringLiteral("malformed")));

    const QString read_only = fault_message({Kind::ReadOnly, QStringLiteral("Program bu dosyaya yazamıyor."), "x"}, path);
    EXPECT_TRUE(read_only.startsWith(QStringLiteral("Veritabanı dosyası salt okunur: ") + native +
                                     QStringLiteral("\nProgram bu dosyaya yazamıyor.")))
        << read_only.toStdString();
    // The read-only message must also name the folder that holds the file.
    EXPECT_TRUE(read_only.contains(QDir::toNativeSeparators(data_dir.path())));

    // Archives are counted by name, whatever the letter case; nothing else in the folder counts.
    EXPECT_EQ(archives_beside(path), 0);
    // The count above ran without a backups folder and gave 0, so a missing folder is not an
    // error.
    QDir().mkpath(data_dir.file(QStringLiteral("backups")));
    // The files stay empty, so only their names can count. The lower-case and the upper-case
    // archive match and notlar.zip does not, which makes 2.
    for (const char* name : {"varnolek_backup_20250304_101530.zip", "VARNOLEK_BACKUP_20250305_101530.ZIP", "notlar.zip"})
        QFile(data_dir.file(QStringLiteral("backups/") + QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    EXPECT_EQ(archives_beside(path), 2);
    // The number of archives is passed in and not counted again here, so the caller has to call
    // archives_beside() first.
    const QString question = empty_database_question(path, 2);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Veritabanı dosyası boş: ") + native)) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("(") + backups + QStringLiteral(") 2 yedek arşivi var.")));
    EXPECT_TRUE(question.endsWith(QStringLiteral("Yine de yeni bir kurulum başlatılsın mı?")));
}

}  // namespace
}  // namespace varnolek::db
