#include "tests/support/printers.h"
#include "varnolek/utils/file_output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

using varnolek::utils::write_file_atomic;
namespace utils = varnolek::utils;
namespace windows_error = varnolek::utils::windows_error;

TEST(FileOutput, WritesTheWholeFileAndReplacesAnOlderOne) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("çıktı.bin"));
    write_file_atomic(path, QByteArray("old"));
    write_file_atomic(path, QByteArray("new contents"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new contents"));
}

TEST(FileOutput, AMissingFolderIsNamedInTurkish) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("yok/rapor.pdf"));
    try {
        write_file_atomic(path, QByteArray("x"));
        FAIL() << "a file in a missing folder was reported as written";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Dosya yazılamadı: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nKlasör bulunamadı."))) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// What a failed replacement on Windows tells the user: a file that Excel, Word or a PDF viewer holds
// open reads as such; one that may not be written, or a folder that takes no file, as before.
struct ReplaceCase {
    const char* name;
    unsigned long error;
    bool target_exists;
    bool target_writable;
    bool folder_writable;
    bool held;  // the open-file sentence, else no reason of its own
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceFailureReason : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFailureReason, NamesAFileHeldByAnotherProgramOnly) {
    const ReplaceCase& c = GetParam();
    const std::optional<QString> reason =
        utils::replace_failure_reason(c.error, c.target_exists, c.target_writable, c.folder_writable);
    if (c.held)
        EXPECT_EQ(reason, QStringLiteral("Dosya başka bir programda açık olabilir; kapatıp tekrar deneyin."));
    else
        EXPECT_EQ(reason, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsErrors, ReplaceFailureReason,
    ::testing::Values(ReplaceCase{"sharing_violation", windows_error::SHARING_VIOLATION, true, true, true, true},
                      ReplaceCase{"lock_violation", windows_error::LOCK_VIOLATION, true, true, true, true},
                      ReplaceCase{"access_denied_held_file", windows_error::ACCESS_DENIED, true, true, true, true},
                      ReplaceCase{"access_denied_read_only_target", windows_error::ACCESS_DENIED, true, false, true, false},
                      ReplaceCase{"sharing_violation_read_only_target", windows_error::SHARING_VIOLATION, true, false, true,
                                  false},
                      ReplaceCase{"access_denied_folder_takes_no_file", windows_error::ACCESS_DENIED, true, true, false,
                                  false},
                      ReplaceCase{"access_denied_new_file", windows_error::ACCESS_DENIED, false, true, true, false},
                      ReplaceCase{"disk_full", 112, true, true, true, false},
                      ReplaceCase{"path_not_found", 3, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Writability of a folder is judged by making a file there, which leaves nothing behind.
TEST(FileOutput, AFolderIsJudgedWritableByTryingAndKeepsNoTrace) {
    QTemporaryDir tmp;
    EXPECT_TRUE(utils::folder_accepts_new_files(tmp.path()));
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(utils::folder_accepts_new_files(tmp.filePath(QStringLiteral("yok"))));
}
