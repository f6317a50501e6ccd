// The migration environment program, run as the separate executable it is.
#include "tests/support/temp_data_dir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using varnolek::testing::TempDataDir;

// Each run starts the varnolek_migrations executable in the test's own temporary folder and is
// judged from outside, by its exit code, the text on its two output streams and the tables or
// files it leaves on disk. Relative names such as scripts and tool.ini resolve because that folder
// is the child's working directory. Configuration and scripts therefore have to be written before
// the program is started.
struct ToolRun {
    int exit_code;
    QString out, err;
};

class MigrationsTest : public ::testing::Test {
protected:
    // Missing parent folders are made first because opening a QFile does not create them. An
    // existing file is truncated, which lets a test replace a script between two runs.
    void write(const QString& relative, const QByteArray& text) {
        QDir().mkpath(QFileInfo(dir.file(relative)).absolutePath());
        QFile f(dir.file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ToolRun run(QStringList args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // The program is looked for beside the test binary, so both must be built into the same
        // folder. A failed start shows up as a failed wait below.
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/varnolek_migrations"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString db_path() const { return dir.file(QStringLiteral("data/m.db")); }
    // SQLiteCpp opens read-only by default, so a missing file throws here instead of counting as
    // zero tables.
    int tables() {
        SQLite::Database db(db_path().toStdString());
        SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
        q.executeStep();
        return q.getColumn(0).getInt();
    }
    void two_scripts(const QByteArray& second) {
        write(QStringLiteral("scripts/001_first.sql"), "CREATE TABLE first_table (x INTEGER)");
        write(QStringLiteral("scripts/002_second.sql"), second);
    }
    TempDataDir dir;
};

TEST_F(MigrationsTest, OfflineWritesTheScriptAndNeverConnects) {
    // The folder "nowhere" is deliberately not created; its absence at the end shows that offline
    // mode touched no database.
    write(QStringLiteral("migrations.ini"),
          "[migrations]\ndb.url = sqlite:///" + dir.file(QStringLiteral("nowhere/x.db")).toUtf8() +
              "\nscript_location = scripts\n[logger_root]\nlevel = WARNING\n");
    two_scripts("ALTER TABLE first_table ADD COLUMN y TEXT;");
    const ToolRun r = run({QStringLiteral("--sql")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    // The first script has no closing semicolon and gains one, while the second already has one
    // and is not given another.
    EXPECT_EQ(r.out, QStringLiteral("BEGIN;\nCREATE TABLE first_table (x INTEGER);\n"
                                    "ALTER TABLE first_table ADD COLUMN y TEXT;\nCOMMIT;\n"));
    EXPECT_EQ(r.err, QString());
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("nowhere"))).exists());
}

TEST_F(MigrationsTest, OnlineRunsAllMigrationsInOneTransaction) {
    // SQLite creates a missing database file but not the folder it belongs in.
    QDir().mkpath(dir.file(QStringLiteral("data")));
    write(QStringLiteral("migrations.ini"),
          "[migrations]\ndb.url = sqlite:///" + db_path().toUtf8() + "\nscript_location = scripts\n");
    two_scripts("CREATE TABLE second_table (y INTEGER)");
    ToolRun r = run({});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("online migration")));  // logging set up from the file
    EXPECT_EQ(tables(), 2);

    // A failing migration undoes the ones before it.
    QFile::remove(db_path());
    // The file was removed first, so a count of 0 means that first_table was rolled back, not that
    // an older database survived.
    two_scripts("CREATE TABLE broken (");
    r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("FAILED")));
    EXPECT_EQ(tables(), 0);
}

TEST_F(MigrationsTest, OnlineTakesItsOptionsFromItsOwnSectionOnly) {
    QDir().mkpath(dir.file(QStringLiteral("data")));
    write(QStringLiteral("tool.ini"), "[migrations]\ndb.url = sqlite:///" + db_path().toUtf8() +
                                          "\n[other]\nurl = sqlite:///" + db_path().toUtf8() + "\n");
    // The section has the address only without the prefix: no engine can be made.
    ToolRun r = run({QStringLiteral("-c"), QStringLiteral("tool.ini"), QStringLiteral("-n"), QStringLiteral("other")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no database address"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(db_path()));

    // This configuration names no script location and no scripts were written, yet the run
    // succeeds and creates the file.
    r = run({QStringLiteral("-c"), QStringLiteral("tool.ini"), QStringLiteral("-n"), QStringLiteral("migrations")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(db_path()));
}

TEST_F(MigrationsTest, WithoutAConfigurationFileLoggingIsLeftAloneAndTheMissingAddressIsReported) {
    const ToolRun r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(r.err.contains(QStringLiteral("INFO")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("no database address")));
}

}  // namespace
