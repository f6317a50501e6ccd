#include "tests/support/printers.h"
#include "tests/support/small_disk.h"
#include "varnolek/utils/file_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

using varnolek::utils::AtomicFile;
using varnolek::utils::write_file_atomic;
namespace testing_support = varnolek::testing;
namespace utils = varnolek::utils;
namespace windows_error = varnolek::utils::windows_error;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pattern(qint64 size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char(seed + (i * 31) % 97);
    return bytes;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString error_of(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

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

// A write that the disk refuses, however small, is an error and never takes the target's name: the
// file system's buffer once swallowed a small file's failed write, and the cut file was linked into
// place over the older one.
struct RefusedWrite {
    const char* name;
    qint64 size;
    bool existing;
};

void PrintTo(const RefusedWrite& c, std::ostream* os) { *os << c.name; }

class FileOutputRefused : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(FileOutputRefused, KeepsTheOlderFileByteForByteAndLeavesNothingElse) {
    const RefusedWrite& c = GetParam();
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("trans.xlsx"));
    const QByteArray old = pattern(9236, 'o');
    if (c.existing) write_file_atomic(path, old);
    QString error;
    {
        testing_support::FileSizeLimit limit(c.size / 2);
        if (!limit.active()) GTEST_SKIP() << "the size of written files cannot be limited here";
        error = error_of([&] { write_file_atomic(path, pattern(c.size, 'n')); });
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(path) + '\n'))
        << error.toStdString();
    EXPECT_EQ(entries(tmp.path()), c.existing ? QStringList{QStringLiteral("trans.xlsx")} : QStringList{});
    if (c.existing) {
        EXPECT_EQ(read_all(path), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileOutputRefused,
                         ::testing::Values(RefusedWrite{"tiny_new", 2, false}, RefusedWrite{"tiny_over_old", 2, true},
                                           RefusedWrite{"report_new", 7450, false},
                                           RefusedWrite{"report_over_old", 7450, true},
                                           RefusedWrite{"buffer_edge_over_old", 16 * 1024 + 1, true},
                                           RefusedWrite{"large_over_old", 600 * 1024, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The case as a user meets it: a disk with 4 KB free, a report of 7,450 bytes over one of 9,236.
TEST(FileOutput, AFullDiskIsNamedAndTheOlderFileStays) {
    testing_support::SmallDisk disk(256 << 10);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    const QString path = QDir(disk.path()).filePath(QStringLiteral("trans.xlsx"));
    const QByteArray old = pattern(9236, 'o');
    write_file_atomic(path, old);
    disk.leave_free(4096);
    const QString error = error_of([&] { write_file_atomic(path, pattern(7450, 'n')); });
    EXPECT_EQ(error, QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(path) +
                         QStringLiteral("\nDiskte yeterli boş alan yok."));
    EXPECT_EQ(read_all(path), old);
    EXPECT_EQ(entries(disk.path()), (QStringList{QStringLiteral(".filler"), QStringLiteral("trans.xlsx")}));
}

// A writer that streams its output (a large label file) keeps the same rule: the target appears
// only whole, a failure of the producer or of the disk leaves the older file and no temporary one.
TEST(FileOutput, AStreamedFileAppearsOnlyWhole) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("etiketler.docx"));
    write_file_atomic(path, QByteArray("eski"));

    write_file_atomic(path, [&](QIODevice& out) {
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out.write(pattern(10000, char('a' + i % 20))), 10000);
            EXPECT_EQ(read_all(path), QByteArray("eski")) << "the target changed before the end";
        }
    });
    EXPECT_EQ(QFileInfo(path).size(), 640000);
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("etiketler.docx")});
    const QByteArray whole = read_all(path);

    // The producer fails half way: its own error goes on, nothing changes.
    EXPECT_THROW(write_file_atomic(path,
                                   [](QIODevice& out) {
                                       out.write(pattern(5000, 'x'));
                                       throw std::invalid_argument("label 7 cannot be drawn");
                                   }),
                 std::invalid_argument);
    EXPECT_EQ(read_all(path), whole);
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("etiketler.docx")});

    // A producer that ignores a refused write still gets no file.
    QString error;
    {
        testing_support::FileSizeLimit limit(100000);
        if (!limit.active()) GTEST_SKIP() << "the size of written files cannot be limited here";
        error = error_of([&] {
            write_file_atomic(path, [](QIODevice& out) {
                for (int i = 0; i < 30; ++i) out.write(pattern(10000, 'y'));
            });
        });
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Dosya yazılamadı: "))) << error.toStdString();
    EXPECT_EQ(read_all(path), whole);
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("etiketler.docx")});
}

TEST(FileOutput, AFileNotCommittedLeavesNoTrace) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("rapor.pdf"));
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(QFileInfo(file.temporary_path()).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_EQ(file.write("%PDF-1.4"), 8);
        EXPECT_EQ(entries(tmp.path()).size(), 1);
    }
    EXPECT_TRUE(entries(tmp.path()).isEmpty());
}

#ifndef _WIN32
// Replacing a file keeps who may read it, and a link keeps leading to the file it names.
TEST(FileOutput, AReplacedFileKeepsItsModeAndALinkItsFile) {
    QTemporaryDir tmp;
    const QString real = tmp.filePath(QStringLiteral("gerçek.png"));
    const QString link = tmp.filePath(QStringLiteral("bağlantı.png"));
    write_file_atomic(real, QByteArray("old"));
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::link(real, link));
    write_file_atomic(link, QByteArray("new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read_all(real), QByteArray("new"));
    const QFileDevice::Permissions user_bits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(real) & ~user_bits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}
#endif
