/*
 * Checks how a file is moved into place while Windows holds the target, and what the user is then
 * told. The parameterised test hands the retry loop a move that fails with scripted codes before
 * doing a real rename, and a pause function that records the waits without sleeping. It then
 * compares the result, the tries, the pauses, both files on disk and the message derived from the
 * final code. A separate test uses real files to tell the replacing rename from the one that
 * refuses a taken name.
 */
#include "tests/support/printers.h"
#include "varnolek/platform/move_retry.h"
#include "varnolek/platform/paths.h"
#include "varnolek/utils/file_output.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace platform = varnolek::platform;
namespace utils = varnolek::utils;
namespace windows_error = varnolek::utils::windows_error;
using std::chrono::milliseconds;

namespace {

// A file that cannot be opened reads as a marker text, so a missing file does not pass for an
// empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT needs a void function and leaves just this helper when it fails; the calling test carries
// on.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

// A new file moved over an old one while Windows answers each try with the codes of `failures`
// in turn, and then with the real move.
struct RetryCase {
    const char* name;
    std::vector<unsigned long> failures;
    int tries;             // how often the move is tried
    unsigned long result;  // 0: moved
    bool in_use_text;      // the user reads "Dosya başka bir programda açık olabilir …"
};

// gtest finds this overload through the namespace of RetryCase and prints the case name instead of
// raw bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class MoveRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(MoveRetry, WaitsForAHeldFileOnlyAndAboutASecondAtMost) {
    const RetryCase& c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("rapor.xlsx"));
    const QString partial = dir.filePath(QStringLiteral("rapor.xlsx.tmp"));
    write(target, "old");
    write(partial, "new");

    int tries = 0;
    std::vector<milliseconds> pauses;
    const unsigned long result = platform::retry_while_held(
        [&]() -> unsigned long {
            // The counter goes up before the index is taken, hence the minus one: the first call
            // compares 0 with the size and reads failures[0].
            if (std::size_t(tries++) < c.failures.size()) return c.failures[std::size_t(tries - 1)];
            std::error_code error;
            std::filesystem::rename(platform::to_fs_path(partial), platform::to_fs_path(target), error);
            // No case expects 1, so a real move that fails cannot be mistaken for a scripted
            // result.
            return error ? 1 : 0;
        },
        [&](milliseconds pause) { pauses.push_back(pause); });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
    std::vector<milliseconds> growing;
    // A pause lies between two tries, so nine tries give eight pauses of 25, 50 and so on up to
    // 200 ms. They add up to 900 ms; a ninth of 225 ms would break the limit of 1000.
    for (int k = 1; k < c.tries; ++k) growing.push_back(milliseconds(25 * k));
    EXPECT_EQ(pauses, growing);
    milliseconds waited{0};
    for (const milliseconds pause : pauses) waited += pause;
    EXPECT_LE(waited, milliseconds(1000));

    if (c.result == 0) {
        EXPECT_EQ(contents(target), QByteArray("new"));
        EXPECT_FALSE(QFile::exists(partial));
    } else {
        // The scripted codes are returned before the rename is reached, so both files must still
        // hold their first contents.
        EXPECT_EQ(contents(target), QByteArray("old"));
        EXPECT_EQ(contents(partial), QByteArray("new"));
    }
    // What the atomic writer tells the user of a replacement that failed with that code.
    const std::optional<QString> reason = utils::replace_failure_reason(result, true, true, true);
    if (c.in_use_text)
        EXPECT_EQ(reason, QStringLiteral("Dosya başka bir programda açık olabilir; kapatıp tekrar deneyin."));
    else
        EXPECT_EQ(reason, std::nullopt);
}

// Twenty codes outlast the nine tries expected, so the real move is not reached. The parentheses
// matter: braces would make a list of two elements.
const std::vector<unsigned long> HELD_THROUGHOUT(20, windows_error::SHARING_VIOLATION);

INSTANTIATE_TEST_SUITE_P(
    WindowsErrors, MoveRetry,
    ::testing::Values(
        RetryCase{"free_at_once", {}, 1, 0, false},
        RetryCase{"held_twice_then_free", {windows_error::SHARING_VIOLATION, windows_error::ACCESS_DENIED}, 3, 0, false},
        RetryCase{"locked_once_then_free", {windows_error::LOCK_VIOLATION}, 2, 0, false},
        RetryCase{"held_beyond_the_budget", HELD_THROUGHOUT, 9, windows_error::SHARING_VIOLATION, true},
        RetryCase{"held_then_disk_full", {windows_error::SHARING_VIOLATION, 112}, 2, 112, false},
        RetryCase{"disk_full", {112}, 1, 112, false},
        RetryCase{"path_not_found", {3}, 1, 3, false},
        RetryCase{"name_taken", {183}, 1, 183, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The two renames the program moves its files into place with: one replaces, one never does.
TEST(FileRenames, ReplaceOrKeepATakenNameAsAsked) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("varnolek_backup_20250304_101530.zip"));
    const QString partial = dir.filePath(QStringLiteral("archive_1.zip"));
    write(archive, "earlier");
    write(partial, "finished");

    EXPECT_FALSE(platform::rename_to_free_name(partial, archive));
    EXPECT_EQ(contents(archive), QByteArray("earlier"));
    EXPECT_EQ(contents(partial), QByteArray("finished"));
    const QString free_name = dir.filePath(QStringLiteral("varnolek_backup_20250304_101531.zip"));
    EXPECT_TRUE(platform::rename_to_free_name(partial, free_name));
    EXPECT_EQ(contents(free_name), QByteArray("finished"));

    platform::rename_replacing(platform::to_fs_path(free_name), platform::to_fs_path(archive));
    EXPECT_EQ(contents(archive), QByteArray("finished"));
    EXPECT_FALSE(QFile::exists(free_name));
    // The move above has used up free_name, so the source is missing and the rename must fail.
    EXPECT_THROW(platform::rename_replacing(platform::to_fs_path(free_name), platform::to_fs_path(archive)),
                 std::filesystem::filesystem_error);
    std::error_code error;
    // The overload with an error code reports the same failure without throwing, and the target
    // stays as it was.
    platform::rename_replacing(platform::to_fs_path(free_name), platform::to_fs_path(archive), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(contents(archive), QByteArray("finished"));
}
