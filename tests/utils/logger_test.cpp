/*
 * Runs the real logger against a temporary folder with a fixed clock and checks the bytes it
 * leaves in the day file, in the archives and on standard error. A typical test calls
 * setup_logger, logs through log_at, moves the clock to force a change of day, then lists the
 * folder and reads the files back. The logger is state of the whole process, so the fixture resets
 * it after each of its tests; a test that imitates several program runs also resets it in between.
 * Checks of console output swap file descriptor 2 and are therefore left out on Windows.
 */
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/printers.h"
#include "tests/support/small_disk.h"
#include "varnolek/utils/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

using varnolek::testing::FixedClock;
using varnolek::testing::LogCapture;
using varnolek::utils::LocalDateTime;
using varnolek::utils::LogLevel;
namespace utils = varnolek::utils;

namespace {

// module_name turns this path into varnolek.core.backup, the module seen in the expected lines.
constexpr const char* SOURCE = "/home/build/varnolek/core/backup.cpp";

// Function and line number are fixed as well, so the expected text does not move when this file is
// edited.
void log_at(LogLevel level, const char* message) { utils::log_message(level, message, SOURCE, "create_backup", 42); }

// An unreadable file and an empty one both give an empty array, so a check for emptiness does not
// tell them apart.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorting by name makes the result comparable with a literal list. Folders are left out, and so
// are hidden files.
QStringList files_in(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

struct ZipMember {
    QString name;
    int method = -1;
    QByteArray data;
};

// Returns an empty list when the archive cannot be opened, so callers assert the member count
// before they index. Each member is read whole into a buffer of its uncompressed size.
std::vector<ZipMember> read_zip(const QString& path) {
    std::vector<ZipMember> out;
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (z == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The name is copied into a QString here because st.name belongs to the open archive and
        // must not be used after zip_close.
        ZipMember m{QString::fromUtf8(st.name), int(st.comp_method), QByteArray(qsizetype(st.size), '\0')};
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, m.data.data(), st.size);
        zip_fclose(f);
        out.push_back(m);
    }
    zip_close(z);
    return out;
}

// Call this after the content has been written, since a later write would move the modification
// time again. A failed ASSERT leaves only this helper; the calling test runs on with the failure
// recorded.
void set_mtime(const QString& path, const LocalDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t.to_qdatetime(), QFileDevice::FileModificationTime));
}

// An existing file is truncated. The content reaches the disk when the QFile closes at the end of
// the function.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

#ifndef _WIN32
// Everything written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // Text still buffered from before must go to the real standard error, not into the
        // capture.
        std::fflush(stderr);
        file_.open();
        // The copy of descriptor 2 is the way back. Redirecting the descriptor itself catches
        // output written through stdio and by libraries alike.
        saved_ = dup(2);
        dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so the buffered text is flushed into the temporary file
    // first. What is written to standard error after this call is no longer caught.
    QByteArray text() {
        restore();
        return read_file(file_.fileName());
    }

private:
    void restore() {
        // A value of -1 marks the descriptor as already restored, which lets text() and the
        // destructor both call this without closing the saved copy twice.
        if (saved_ < 0) return;
        // Flush while descriptor 2 still leads to the temporary file; after dup2 the remaining
        // text would land on the real standard error.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};
#endif

// The real logger in a temporary logs folder, with the process clock held still.
class LoggerTest : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so the logger is reset while its folder and
    // the fixed clock still exist.
    void TearDown() override { utils::reset_logger(); }
    QString day_file(const char* date) const { return dir.filePath(QStringLiteral("varnolek_%1.log").arg(QLatin1String(date))); }

    QTemporaryDir dir;
    // The 123456 microseconds show up as .123 in the day file, while captured records keep them in
    // full.
    FixedClock clock{LocalDateTime(2024, 3, 5, 14, 7, 9, 123456)};
};

}  // namespace

// The file line is compared with the end of the day file, because the logger's own first record
// stands before it; the console line is compared with the whole captured text.
struct LineCase {
    LogLevel level;
    const char* file_line;
    const char* console_line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << varnolek::utils::log_level_name(c.level); }

class LoggerLineFormat : public LoggerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LoggerLineFormat, FileAndConsoleLinesPerLevel) {
    const LineCase& c = GetParam();
    // TRACE is the lowest level, so no case of the table is filtered out.
    utils::setup_logger(dir.path(), QStringLiteral("TRACE"));
#ifndef _WIN32
    // Capturing starts after set-up, which keeps the "Logger initialized" record out of the
    // console text.
    StderrCapture err;
#endif
    log_at(c.level, "Backup created");
    const QByteArray file = read_file(day_file("2024-03-05"));
    // The text stops before the line number inside setup_logger, so edits to the logger do not
    // break this check.
    const QByteArray expected_first =
        "2024-03-05 14:07:09.123 | INFO     | varnolek.utils.logger:setup_logger:";
    EXPECT_TRUE(file.startsWith(expected_first)) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QByteArray(c.file_line))) << file.toStdString();
#ifndef _WIN32
    EXPECT_EQ(err.text().toStdString(), std::string(c.console_line));
#endif
}

// Terminal colour codes that the compiler joins with the neighbouring literals: green, reset and
// cyan, then the coloured module, function and line. They are undefined again after the table
// because such short macro names would clash with later code.
#define G "\x1b[32m"
#define X "\x1b[0m"
#define CY "\x1b[36m"
#define LOC " | " CY "varnolek.core.backup" X ":" CY "create_backup" X ":" CY "42" X " | "
// The file has milliseconds, no colours and CRLF endings; the console has whole seconds, colours
// and a bare newline. Level names are padded to eight characters, on the console inside the
// coloured part, and the message takes the colour of its level.
INSTANTIATE_TEST_SUITE_P(
    Levels, LoggerLineFormat,
    ::testing::Values(
        LineCase{LogLevel::Trace, "2024-03-05 14:07:09.123 | TRACE    | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[36m\x1b[1mTRACE   " X LOC "\x1b[36m\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Debug, "2024-03-05 14:07:09.123 | DEBUG    | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[34m\x1b[1mDEBUG   " X LOC "\x1b[34m\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Info, "2024-03-05 14:07:09.123 | INFO     | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[1mINFO    " X LOC "\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Success, "2024-03-05 14:07:09.123 | SUCCESS  | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[32m\x1b[1mSUCCESS " X LOC "\x1b[32m\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Warning, "2024-03-05 14:07:09.123 | WARNING  | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[33m\x1b[1mWARNING " X LOC "\x1b[33m\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Error, "2024-03-05 14:07:09.123 | ERROR    | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[31m\x1b[1mERROR   " X LOC "\x1b[31m\x1b[1mBackup created" X "\n"},
        LineCase{LogLevel::Critical, "2024-03-05 14:07:09.123 | CRITICAL | varnolek.core.backup:create_backup:42 | Backup created\r\n",
                 G "2024-03-05 14:07:09" X " | \x1b[41m\x1b[1mCRITICAL" X LOC "\x1b[41m\x1b[1mBackup created" X "\n"}),
    [](const auto& info) { return std::string(utils::log_level_name(info.param.level)); });
#undef G
#undef X
#undef CY
#undef LOC

TEST_F(LoggerTest, MessageIsWrittenUnchanged) {
    utils::setup_logger(dir.path());
    // The braces and %s would change or fail if the message were ever used as a format string. The
    // newline inside the message stays a bare one; only the end of the record gets CRLF.
    utils::log_message(LogLevel::Info, QStringLiteral("{} {0} {:>5} %s Şırnak\nsecond line"), SOURCE, "f", 7);
    const QString text = QString::fromUtf8(read_file(day_file("2024-03-05")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "| INFO     | varnolek.core.backup:f:7 | {} {0} {:>5} %s Şırnak\nsecond line\r\n")))
        << text.toStdString();
}

TEST_F(LoggerTest, MacrosNameTheCallingModuleFunctionAndLine) {
    LogCapture logs;
    // The logging macro must stay on the very next line, or the expected number is wrong. Put
    // nothing between the two.
    const int line = __LINE__ + 1;
    LOG_WARNING(QStringLiteral("watch out"));
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].module, QStringLiteral("tests.utils.logger_test"));
    // TestBody is the method into which GoogleTest places the body of a test.
    EXPECT_EQ(records[0].function, QStringLiteral("TestBody"));
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].level, LogLevel::Warning);
    EXPECT_EQ(records[0].message, QStringLiteral("watch out"));
    EXPECT_EQ(records[0].time, LocalDateTime(2024, 3, 5, 14, 7, 9, 123456));
}

TEST(LoggerModuleName, DottedFromSourcePath) {
    // The dotted name starts at the last varnolek folder, so the home folder of that name in the
    // third row is skipped; tests works as a starting folder too. With neither in the path, only
    // the base name is left. Both kinds of slash separate folders.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/src/varnolek/core/backup.cpp", "varnolek.core.backup"},
        {"C:\\work\\varnolek\\ui\\login_dialog.cpp", "varnolek.ui.login_dialog"},
        {"/home/varnolek/src/varnolek/db/models/user.cpp", "varnolek.db.models.user"},
        {"varnolek/app.cpp", "varnolek.app"},
        {"/elsewhere/main.cpp", "main"},
        {"../../varnolek/core/backup.cpp", "varnolek.core.backup"},
        {"../../tests/utils/logger_test.cpp", "tests.utils.logger_test"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(utils::module_name(path), QString::fromLatin1(expected)) << path;
}

// The set-up record has level INFO, so the file holds it for TRACE, DEBUG and INFO but not for
// SUCCESS and above.
struct FilterCase {
    const char* level;
    bool initialized_line;          // "Logger initialized" in the file
    std::vector<const char*> kept;  // which of the test's messages reach the file
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.level; }

class LoggerLevelFilter : public LoggerTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LoggerLevelFilter, OneMinimumForBothSinks) {
    const FilterCase& c = GetParam();
    utils::setup_logger(dir.path(), QString::fromLatin1(c.level));
#ifndef _WIN32
    StderrCapture err;
#endif
    log_at(LogLevel::Trace, "m-trace");
    log_at(LogLevel::Debug, "m-debug");
    log_at(LogLevel::Info, "m-info");
    log_at(LogLevel::Success, "m-success");
    log_at(LogLevel::Warning, "m-warning");
    log_at(LogLevel::Error, "m-error");
    log_at(LogLevel::Critical, "m-critical");
    const QString file = QString::fromUtf8(read_file(day_file("2024-03-05")));
#ifndef _WIN32
    const QString console = QString::fromUtf8(err.text());
#endif
    EXPECT_EQ(file.contains(QStringLiteral("Logger initialized")), c.initialized_line);
    // Each message has a distinct m- word, so collecting the matches in order also reveals a
    // record that is doubled or out of place.
    static const QRegularExpression message(QStringLiteral("m-[a-z]+"));
    QStringList in_file, on_console;
    for (const auto& m : message.globalMatch(file)) in_file << m.captured();
#ifndef _WIN32
    for (const auto& m : message.globalMatch(console)) on_console << m.captured();
#endif
    QStringList expected;
    for (const char* k : c.kept) expected << QString::fromLatin1(k);
    EXPECT_EQ(in_file, expected);
#ifndef _WIN32
    EXPECT_EQ(on_console, expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LoggerLevelFilter,
    ::testing::Values(
        FilterCase{"TRACE", true, {"m-trace", "m-debug", "m-info", "m-success", "m-warning", "m-error", "m-critical"}},
        FilterCase{"DEBUG", true, {"m-debug", "m-info", "m-success", "m-warning", "m-error", "m-critical"}},
        FilterCase{"INFO", true, {"m-info", "m-success", "m-warning", "m-error", "m-critical"}},
        FilterCase{"SUCCESS", false, {"m-success", "m-warning", "m-error", "m-critical"}},
        FilterCase{"WARNING", false, {"m-warning", "m-error", "m-critical"}},
        FilterCase{"ERROR", false, {"m-error", "m-critical"}},
        FilterCase{"CRITICAL", false, {"m-critical"}}),
    [](const auto& info) { return std::string(info.param.level); });

TEST_F(LoggerTest, UnknownLevelIsRefusedAfterSinksAreRemoved) {
    // Names must match exactly: lower case, outer blanks, numbers and short forms are refused.
    for (const char* level : {"debug", "Info", "", "10", "WARN", " DEBUG"}) {
        EXPECT_THROW(utils::setup_logger(dir.path(), QString::fromLatin1(level)), std::invalid_argument) << level;
    }
    // The loop has already shown that this call throws, so the block only looks at the text of the
    // error.
    try {
        utils::setup_logger(dir.path(), QStringLiteral("debug"));
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Level 'debug' does not exist");
    }
#ifndef _WIN32
    // A refused level leaves the logger with no outputs at all, not even the console it has before
    // any set-up, so this error appears nowhere.
    StderrCapture err;
    LOG_ERROR("lost");
    EXPECT_TRUE(err.text().isEmpty());
#endif
    // The level is checked before the day file is created, so the refused calls leave no file
    // behind.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

TEST_F(LoggerTest, LogFolderIsCreatedAndUnopenableFileFailsSetup) {
    const QString nested = dir.filePath(QStringLiteral("data/logs"));
    utils::setup_logger(nested);
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral("/varnolek_2024-03-05.log")));

    // A plain file stands where the folder should be, so the day file cannot be opened and set-up
    // throws instead of going on without it.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    touch(blocker);
    EXPECT_THROW(utils::setup_logger(blocker), std::runtime_error);
}

#ifndef _WIN32
TEST_F(LoggerTest, RecordsBeforeSetupGoToStandardErrorOnly) {
    // Without set-up there is still a console output, with a minimum above TRACE: the INFO record
    // appears and the TRACE one does not.
    StderrCapture err;
    utils::log_message(LogLevel::Info, "early", SOURCE, "main", 3);
    utils::log_message(LogLevel::Trace, "too fine", SOURCE, "main", 4);
    const QByteArray text = err.text();
    EXPECT_TRUE(text.contains("early")) << text.toStdString();
    EXPECT_FALSE(text.contains("too fine"));
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}
#endif

TEST_F(LoggerTest, SameDayRunsAppendAndANewDayStartsANewFile) {
    utils::setup_logger(dir.path());
    log_at(LogLevel::Info, "first run");
    // Resetting stands for the end of a program run; the next setup_logger call then acts as a
    // fresh start.
    utils::reset_logger();

    clock.set(LocalDateTime(2024, 3, 5, 18, 0));
    utils::setup_logger(dir.path());
    log_at(LogLevel::Info, "second run");
    utils::reset_logger();

    const QString text = QString::fromUtf8(read_file(day_file("2024-03-05")));
    EXPECT_EQ(text.count(QStringLiteral("Logger initialized")), 2);
    EXPECT_LT(text.indexOf(QStringLiteral("first run")), text.indexOf(QStringLiteral("second run")));

    const QByteArray before = read_file(day_file("2024-03-05"));
    // The file of the 5th is neither changed nor archived by this start: archiving belongs to a
    // running logger that sees the day change, not to set-up.
    clock.set(LocalDateTime(2024, 3, 7, 9, 0));
    utils::setup_logger(dir.path());
    log_at(LogLevel::Info, "third run");
    utils::reset_logger();
    EXPECT_EQ(files_in(dir.path()), QStringList({"varnolek_2024-03-05.log", "varnolek_2024-03-07.log"}));
    EXPECT_EQ(read_file(day_file("2024-03-05")), before);
}

TEST_F(LoggerTest, RotatesAtFirstRecordAfterMidnightIntoAZip) {
    clock.set(LocalDateTime(2024, 3, 5, 23, 59, 30));
    utils::setup_logger(dir.path());
    log_at(LogLevel::Info, "before midnight");
    clock.set(LocalDateTime(2024, 3, 6, 0, 0, 0));
    EXPECT_EQ(files_in(dir.path()), QStringList({"varnolek_2024-03-05.log"})) << "nothing happens without a record";
    // Read before the next record, because the rotation replaces this file with its archive.
    const QByteArray old_day = read_file(day_file("2024-03-05"));

    // The 7000 microseconds must print as .007, which checks the zero padding of the milliseconds.
    clock.set(LocalDateTime(2024, 3, 6, 0, 5, 0, 7000));
    log_at(LogLevel::Info, "after midnight");

    EXPECT_EQ(files_in(dir.path()), QStringList({"varnolek_2024-03-05.log.zip", "varnolek_2024-03-06.log"}));
    const auto members = read_zip(dir.filePath(QStringLiteral("varnolek_2024-03-05.log.zip")));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, QStringLiteral("varnolek_2024-03-05.log"));
    EXPECT_EQ(members[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(members[0].data, old_day);
    // The whole file is compared: a file opened by rotation starts with the record that caused it
    // and has no "Logger initialized" line.
    EXPECT_EQ(read_file(day_file("2024-03-06")),
              QByteArray("2024-03-06 00:05:00.007 | INFO     | varnolek.core.backup:create_backup:42 | after midnight\r\n"));

    // A quiet stretch of days gives one rotation and a gap in the dates.
    clock.set(LocalDateTime(2024, 3, 9, 10, 0));
    log_at(LogLevel::Info, "days later");
    EXPECT_EQ(files_in(dir.path()), QStringList({"varnolek_2024-03-05.log.zip", "varnolek_2024-03-06.log.zip",
                                                 "varnolek_2024-03-09.log"}));
}

TEST_F(LoggerTest, RotationNeverOverwritesAnExistingArchive) {
    // The archive's usual name is taken, so the new one gets a number before .zip, while the
    // member inside keeps the plain day name.
    touch(dir.filePath(QStringLiteral("varnolek_2024-03-05.log.zip")), "older archive");
    clock.set(LocalDateTime(2024, 3, 5, 23, 0));
    utils::setup_logger(dir.path());
    clock.set(LocalDateTime(2024, 3, 6, 1, 0));
    log_at(LogLevel::Info, "next day");
    EXPECT_EQ(read_file(dir.filePath(QStringLiteral("varnolek_2024-03-05.log.zip"))), QByteArray("older archive"));
    const auto members = read_zip(dir.filePath(QStringLiteral("varnolek_2024-03-05.log.1.zip")));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, QStringLiteral("varnolek_2024-03-05.log"));
    EXPECT_TRUE(members[0].data.contains("Logger initialized"));
}

TEST_F(LoggerTest, RotationDeletesOnlyOldDayFilesAndArchives) {
    const LocalDateTime moment(2024, 3, 6, 0, 5);
    // Thirty days before the rotation, which is 5 February 00:05. A file modified exactly then is
    // deleted, one modified a minute later stays.
    const LocalDateTime limit = moment - std::chrono::hours(24 * 30);
    struct Fixture {
        const char* name;
        LocalDateTime modified;
        bool kept;
    };
    // The last four rows are old enough to go but do not have the name of a day file or of its
    // archive, so they must survive.
    const Fixture fixtures[] = {
        {"varnolek_2024-01-01.log", limit - std::chrono::hours(24 * 10), false},
        {"varnolek_2024-01-02.log.zip", limit - std::chrono::hours(1), false},
        {"varnolek_2024-01-03.log.1.zip", limit, false},
        {"varnolek_2024-02-05.log", limit + std::chrono::minutes(1), true},
        {"varnolek_2024-03-01.log.zip", moment - std::chrono::hours(24 * 5), true},
        {"varnolek_notes.txt", limit - std::chrono::hours(24), true},
        {"other_2024-01-01.log", limit - std::chrono::hours(24), true},
        {"varnolek_2024-01-01.logx", limit - std::chrono::hours(24), true},
        {"backup.zip", limit - std::chrono::hours(24), true},
    };
    // Content first, then the time, since writing would set the modification time to the present.
    for (const auto& f : fixtures) {
        touch(dir.filePath(QString::fromLatin1(f.name)));
        set_mtime(dir.filePath(QString::fromLatin1(f.name)), f.modified);
    }

    clock.set(LocalDateTime(2024, 3, 5, 22, 0));
    utils::setup_logger(dir.path());
    for (const auto& f : fixtures)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(f.name)))) << "set-up deletes nothing: " << f.name;

    // The clock passes midnight, but the clean-up runs only with the record logged next.
    clock.set(moment);
    log_at(LogLevel::Info, "rotate");
    for (const auto& f : fixtures)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(f.name))), f.kept) << f.name;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("varnolek_2024-03-05.log.zip"))));
    EXPECT_TRUE(QFileInfo::exists(day_file("2024-03-06")));
}

TEST_F(LoggerTest, LinesFromSeveralThreadsNeverInterleave) {
    utils::setup_logger(dir.path(), QStringLiteral("INFO"));
#ifndef _WIN32
    StderrCapture err;  // keeps the console quiet
#endif
    constexpr int PER_THREAD = 300;
    auto worker = [](int id) {
        for (int i = 0; i < PER_THREAD; ++i)
            utils::log_message(LogLevel::Info, QStringLiteral("thread %1 record %2 ").arg(id).arg(i).repeated(4), SOURCE,
                               "worker", 1);
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    const QStringList lines = QString::fromUtf8(read_file(day_file("2024-03-05"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One set-up line plus 2 × 300 records makes 601 lines. A record cut in two or merged with
    // another would change the count or fail the pattern below.
    ASSERT_EQ(lines.size(), 1 + 2 * PER_THREAD);
    static const QRegularExpression shape(QStringLiteral(
        "^2024-03-05 14:07:09\\.123 \\| INFO     \\| varnolek\\.core\\.backup:worker:1 \\| (thread (\\d) record (\\d+) ){4}$"));
    // Starts at 1 to skip the set-up line, which has a different shape. The order between the
    // threads is left open.
    for (int i = 1; i < lines.size(); ++i) EXPECT_TRUE(shape.match(lines[i]).hasMatch()) << lines[i].toStdString();
}

#ifndef _WIN32
// Qt's own warnings would otherwise only reach standard error, which a Windows program has not.
TEST_F(LoggerTest, QtsWarningsAndErrorsReachTheDayFileAndItsDebugMessagesDoNot) {
    // At DEBUG the day file would accept debug records, so the missing Qt debug message is due to
    // the message handler and not to the level.
    utils::setup_logger(dir.path(), QStringLiteral("DEBUG"));
    StderrCapture err;
    // The handler serves the whole process, so the former one is kept and put back before the test
    // ends.
    const QtMessageHandler replaced = utils::install_qt_message_handler();
    const QLoggingCategory category("qt.test.widgets");
    qWarning("a warning of Qt");
    qCWarning(category) << "a categorised warning";
    qCritical("a critical message of Qt");
    qDebug("a debug message of Qt");
    qInstallMessageHandler(replaced);
    // Shows that the former handler is really back: this warning must not reach the day file.
    qWarning("after the handler was replaced");

    const QString text = QString::fromUtf8(read_file(day_file("2024-03-05")));
    EXPECT_TRUE(text.contains(QStringLiteral("| WARNING  | qt:")) && text.contains(QStringLiteral("| a warning of Qt\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("| [qt.test.widgets] a categorised warning\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("| ERROR    | qt:")) && text.contains(QStringLiteral("| a critical message of Qt\r\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("a debug message of Qt")));
    EXPECT_FALSE(text.contains(QStringLiteral("after the handler was replaced")));
    // The debug message still goes where Qt sends it: standard error.
    EXPECT_TRUE(err.text().contains("a debug message of Qt"));
}

TEST_F(LoggerTest, AnUnwritableDayIsReportedAndLoggingGoesOn) {
    const QString logs = dir.filePath(QStringLiteral("logs"));
    clock.set(LocalDateTime(2024, 3, 5, 23, 0));
    utils::setup_logger(logs);
    // The logs folder vanishes and a file takes its place: the new day's file cannot be opened.
    ASSERT_TRUE(QDir(logs).removeRecursively());
    // The removed folder had an open day file in it, which POSIX systems allow. A plain file under
    // the same name keeps the logger from creating the folder again.
    touch(logs);
    clock.set(LocalDateTime(2024, 3, 6, 0, 1));
    {
        StderrCapture err;
        // A failing log file must not throw into the code that logs; the failure goes to standard
        // error instead.
        EXPECT_NO_THROW(log_at(LogLevel::Error, "lost record"));
        EXPECT_FALSE(err.text().isEmpty()) << "the failure is reported on standard error";
    }
    ASSERT_TRUE(QFile::remove(logs));
    ASSERT_TRUE(QDir().mkpath(logs));
    StderrCapture err;
    // Still the 6th: the failed opening must not count as done for the day, so this record tries
    // again and creates the file.
    clock.set(LocalDateTime(2024, 3, 6, 0, 2));
    log_at(LogLevel::Info, "back again");
    EXPECT_TRUE(read_file(logs + QStringLiteral("/varnolek_2024-03-06.log")).contains("back again"));
}
#endif

#ifndef _WIN32
// The archive of the day file cannot be written (the disk is full, or files may grow no more): the
// day file stays whole, no cut archive is left, standard error says so once, and logging goes on
// in the new day's file.
enum class Fullness { FileSizeLimit, FullDisk };
void PrintTo(Fullness f, std::ostream* os) { *os << (f == Fullness::FileSizeLimit ? "file_size_limit" : "full_disk"); }

class LoggerRollOverOnAFullDisk : public LoggerTest, public ::testing::WithParamInterface<Fullness> {};

TEST_P(LoggerRollOverOnAFullDisk, KeepsTheDaysFile) {
    varnolek::testing::SmallDisk disk(1 << 20);
    // The disk object exists in both cases, but only the full-disk case depends on the mount.
    if (GetParam() == Fullness::FullDisk && !disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    // On the small disk the logs get a folder of their own, apart from the file that leave_free
    // uses to fill the space.
    const QString logs = GetParam() == Fullness::FullDisk ? QDir(disk.path()).filePath(QStringLiteral("logs")) : dir.path();
    clock.set(LocalDateTime(2024, 3, 5, 23, 0));
    utils::setup_logger(logs);
    // Lines that compress little: the archive is about as large as the day file.
    for (int i = 0; i < 60; ++i) {
        // 100 random bytes become 200 hex digits, so 60 records exceed 12,000 characters. They
        // still carry about 6,000 random bytes, which deflate cannot shrink below the 4,096 bytes
        // allowed later.
        QByteArray noise(100, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        log_at(LogLevel::Info, noise.toHex().constData());
    }
    const QString day = logs + QStringLiteral("/varnolek_2024-03-05.log");
    // Taken before space or file size is limited, as the reference for the check that the day file
    // is unchanged.
    const QByteArray before = read_file(day);
    ASSERT_GT(before.size(), 12000);

    clock.set(LocalDateTime(2024, 3, 6, 0, 5));
    QString reported;
    {
        StderrCapture err;
        // Optional because the limit applies to one of the two cases and has to be lifted before
        // the checks that follow.
        std::optional<varnolek::testing::FileSizeLimit> limit;
        if (GetParam() == Fullness::FileSizeLimit) {
            limit.emplace(4096);
            if (!limit->active()) GTEST_SKIP() << "the size of written files cannot be limited here";
        } else {
            disk.leave_free(4096);  // room for the new day's first line, not for the archive
        }
        // This one record triggers both steps: the archive fails for lack of room, yet the short
        // line must still reach the new day's file.
        log_at(LogLevel::Info, "after midnight");
        limit.reset();
        reported = QString::fromUtf8(err.text());
    }
    // The exact list proves that no partial .zip stays beside the day file.
    EXPECT_EQ(files_in(logs), QStringList({"varnolek_2024-03-05.log", "varnolek_2024-03-06.log"}));
    EXPECT_EQ(read_file(day), before);
    // The count must be 1, so a failure that is reported twice fails as well.
    EXPECT_EQ(reported.count(QStringLiteral("varnolek logger: cannot compress ")), 1) << reported.toStdString();
    EXPECT_TRUE(read_file(logs + QStringLiteral("/varnolek_2024-03-06.log")).contains("after midnight"));
}

INSTANTIATE_TEST_SUITE_P(Ways, LoggerRollOverOnAFullDisk, ::testing::Values(Fullness::FileSizeLimit, Fullness::FullDisk),
                         [](const auto& info) {
                             return std::string(info.param == Fullness::FileSizeLimit ? "file_size_limit" : "full_disk");
                         });
#endif
