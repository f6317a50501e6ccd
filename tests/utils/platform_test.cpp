/*
 * Checks the platform layer: sealing of secrets, opening folders, file names that Windows accepts,
 * error texts and long paths. The sealing tests share a fixture that points the configuration
 * variable at a fresh folder, so the key made by the first protect call belongs to one test. Those
 * that look at the key file or swap the folder are built outside Windows only. The name and path
 * tests are tables of input and expected output, while the error test provokes a real file-system
 * failure and compares its text.
 */
#include "tests/support/printers.h"
#include "tests/support/temp_data_dir.h"
#include "varnolek/platform/file_manager.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/protected_storage.h"
#include "varnolek/platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using varnolek::platform::ProtectedStorageError;
using varnolek::platform::protect;
using varnolek::platform::unprotect;
using varnolek::testing::ScopedEnv;

namespace {

// Protected storage with the per-user key in a fresh configuration folder.
class ProtectedStorageTest : public ::testing::Test {
protected:
    // Must stay declared before xdg, which takes its path on construction; members are destroyed
    // in reverse order, so the folder also outlives xdg.
    QTemporaryDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toUtf8()};
};

}  // namespace

TEST_F(ProtectedStorageTest, RoundTripOfTextBinaryAndEmpty) {
    // The binary value starts with a zero byte, so its length of 4 is given; without it the array
    // would end up empty.
    const QByteArray values[] = {QByteArray("kullanici:s3cr3t-ğüşİ"), QByteArray(), QByteArray("\0\x01\xff\n", 4),
                                 QByteArray(10000, 'x')};
    for (const QByteArray& plain : values) {
        const QByteArray sealed = protect(plain);
        // Any array contains the empty one, so the search would wrongly fail for the empty value
        // without the first condition.
        EXPECT_FALSE(!plain.isEmpty() && sealed.contains(plain)) << "the plain text must not show";
        EXPECT_EQ(unprotect(sealed), plain);
    }
    EXPECT_NE(protect("same"), protect("same")) << "every sealing takes a fresh nonce";
}

TEST_F(ProtectedStorageTest, AlteredOrTruncatedDataIsRefused) {
    const QByteArray sealed = protect("remember me");
    // Flipping the lowest bit at each position in turn shows that no byte of the sealed form goes
    // unchecked.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray bad = sealed;
        bad[i] = char(bad[i] ^ 0x01);
        EXPECT_THROW(unprotect(bad), ProtectedStorageError) << "byte " << i;
    }
    EXPECT_THROW(unprotect(sealed.left(sealed.size() - 1)), ProtectedStorageError);
    // Empty input is no sealed form of the empty text: the round trip above shows that sealing an
    // empty value gives something that opens again.
    EXPECT_THROW(unprotect(QByteArray()), ProtectedStorageError);
    EXPECT_THROW(unprotect(QByteArray("plain text that was never sealed, long enough")), ProtectedStorageError);
}

#ifndef _WIN32
TEST_F(ProtectedStorageTest, KeyFileIsPrivateAndMadeOnce) {
    const QString key = varnolek::platform::protection_key_path();
    EXPECT_EQ(key, config.path() + QStringLiteral("/VARNOLEK/protection.key"));
    // Asking for the path does not create the key; the first protect call below does.
    EXPECT_FALSE(QFileInfo::exists(key));
    const QByteArray sealed = protect("x");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(key).size(), 32);
    QFile f(key);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    // A second sealing must use the existing key. A new one would change the bytes read below and
    // leave the earlier sealed value unreadable.
    protect("y");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);
    EXPECT_EQ(unprotect(sealed), QByteArray("x"));
}

TEST_F(ProtectedStorageTest, AnotherUsersKeyOpensNothing) {
    const QByteArray sealed = protect("secret");
    QTemporaryDir other;
    // The variable changes after sealing, so the key location has to be looked up again on each
    // call; a key kept in memory would still open the value.
    ScopedEnv other_user("XDG_CONFIG_HOME", other.path().toUtf8());
    EXPECT_THROW(unprotect(sealed), ProtectedStorageError);
}

TEST_F(ProtectedStorageTest, UnsafeOrDamagedKeyIsRefusedNotReplaced) {
    const QByteArray sealed = protect("secret");
    const QString key = varnolek::platform::protection_key_path();
    const QByteArray native = QFile::encodeName(key);

    // A key that others may read is refused for sealing and for opening alike.
    ASSERT_EQ(::chmod(native.constData(), 0644), 0);
    EXPECT_THROW(protect("a"), ProtectedStorageError);
    EXPECT_THROW(unprotect(sealed), ProtectedStorageError);

    // Restoring the mode makes the old value readable again, which shows that the refusals left
    // the key bytes alone.
    ASSERT_EQ(::chmod(native.constData(), 0600), 0);
    EXPECT_EQ(unprotect(sealed), QByteArray("secret"));

    QFile f(key);
    // Truncating an existing file keeps its mode of 0600, so the refusal below comes from the
    // length, 5 bytes instead of 32, and not from the permissions.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("short");
    f.close();
    EXPECT_THROW(unprotect(sealed), ProtectedStorageError);
    EXPECT_EQ(QFileInfo(key).size(), 5) << "a damaged key is reported, never silently replaced";
}
#endif

TEST(FileManager, MissingFolderIsNotShown) {
    QTemporaryDir tmp;
    EXPECT_FALSE(varnolek::platform::show_folder(tmp.filePath(QStringLiteral("missing"))));
    // A path that exists but is a regular file is refused as well.
    QFile file(tmp.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(varnolek::platform::show_folder(file.fileName()));
}

TEST(ReservedDeviceNames, AreRecognisedWhateverTheExtensionAndCase) {
    // The part before the extension has to match as a whole: CONSOLE and COM10 are free although
    // they begin with CON and COM1. A blank before the dot is ignored, so "aux .png" is reserved,
    // and COM0 counts too.
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"CON", true},        {"nul.txt", true},   {"Com1.png", true},   {"LPT9", true},  {"aux .png", true},
        {"CONIN$", true},     {"COM0", true},      {"CONSOLE", false},   {"COM10", false}, {"NULL.png", false},
        {"VRN2024000001", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnolek::platform::is_reserved_device_name(QString::fromUtf8(c.name)), c.reserved) << c.name;
    // A superscript two counts as a digit here.
    EXPECT_TRUE(varnolek::platform::is_reserved_device_name(QStringLiteral("LPT\u00b2.png")));
}

TEST(SafeFileName, MakesNamesFromRecordsLegalOnWindows) {
    // An illegal or control character becomes one underscore, and dots and blanks are dropped at
    // the end but kept in front. So "rapor. . " gives "rapor", and "..." shrinks to nothing and
    // falls back to "_". A reserved device name gets an underscore in front, with or without an
    // extension.
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"VRN2024000001.png", "VRN2024000001.png"},
        {"A/B\\C:D*E?F\"G<H>I|J.png", "A_B_C_D_E_F_G_H_I_J.png"},
        {"tab\there\nnew\x7f.pdf", "tab_here_new_.pdf"},
        {"rapor. . ", "rapor"},
        {"CON", "_CON"},
        {"lpt1.png", "_lpt1.png"},
        {"...", "_"},
        {"", "_"},
        {"Şule Işık ğüöç.xlsx", "Şule Işık ğüöç.xlsx"},
        {"..\\..\\evil.pdf", ".._.._evil.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnolek::platform::safe_file_name(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected))
            << c.given;
}

// The log reads a file-system error from its code and its paths' wide form: a Turkish folder name
// comes through whole, whatever code page the library's own what() uses.
TEST(FileSystemErrorText, NamesTheSystemsTextTheCodeAndEveryPathWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = QDir(dir.path()).filePath(QStringLiteral("Şube Çalışması"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // a file where a folder is wanted
    }
    const QString wanted = QDir(blocker).filePath(QStringLiteral("İğdır"));
    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    QString text;
    try {
        std::filesystem::create_directories(varnolek::platform::to_fs_path(wanted));
    } catch (const std::exception& e) {
        text = varnolek::platform::exception_text(e);
    }
    EXPECT_EQ(text, QStringLiteral("%1 (error %2): %3")
                        .arg(QString::fromLocal8Bit(std::strerror(ENOTDIR)))
                        .arg(ENOTDIR)
                        .arg(QDir::toNativeSeparators(wanted)));

    // Built by hand to carry two paths, which must appear in order with a comma between them. The
    // system's own wording is not compared here, just the end of the text.
    const std::filesystem::filesystem_error two("rename", varnolek::platform::to_fs_path(blocker),
                                                varnolek::platform::to_fs_path(wanted),
                                                std::make_error_code(std::errc::permission_denied));
    EXPECT_TRUE(varnolek::platform::exception_text(two).endsWith(
        QStringLiteral("(error %1): %2, %3").arg(EACCES).arg(blocker, wanted)));
    // An exception that is no file-system error gives its message alone, without a code or path.
    EXPECT_EQ(varnolek::platform::exception_text(std::runtime_error("düz metin")), QStringLiteral("düz metin"));
}

// A deep OneDrive folder: a path of 260 characters or more reaches a library that opens it itself
// (libzip) in the form that passes Windows' limit.
TEST(WindowsLongPath, LongAbsolutePathsGetTheExtendedFormAndOthersStayAsTheyAre) {
    using varnolek::platform::LONG_PATH_FROM;
    using varnolek::platform::windows_long_path;
    const QString deep = QStringLiteral("OneDrive - Birlik\\Belgeler\\").repeated(10);  // 270 characters
    // The 3 is the length of a drive prefix such as "C:\", making 273 characters. Should the
    // threshold ever rise above that, the test stops here instead of checking paths that count as
    // short.
    ASSERT_GT(deep.size() + 3, LONG_PATH_FROM);
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {QStringLiteral("C:\\") + deep + QStringLiteral("yedek.zip"), QStringLiteral("\\\\?\\C:\\") + deep + QStringLiteral("yedek.zip")},
        {QStringLiteral("C:/") + QString(deep).replace('\\', '/') + QStringLiteral("yedek.zip"),
         QStringLiteral("\\\\?\\C:\\") + deep + QStringLiteral("yedek.zip")},
        // The extended form takes "." and ".." literally: they are resolved first.
        {QStringLiteral("D:\\") + deep + QStringLiteral(".\\eski\\..\\yedek.zip"),
         QStringLiteral("\\\\?\\D:\\") + deep + QStringLiteral("yedek.zip")},
        {QStringLiteral("\\\\sunucu\\paylasim\\") + deep + QStringLiteral("yedek.zip"),
         QStringLiteral("\\\\?\\UNC\\sunucu\\paylasim\\") + deep + QStringLiteral("yedek.zip")},
        {QStringLiteral("\\\\?\\C:\\") + deep, QStringLiteral("\\\\?\\C:\\") + deep},
        {QStringLiteral("C:\\Users\\ali\\yedek.zip"), QStringLiteral("C:\\Users\\ali\\yedek.zip")},
        {deep + QStringLiteral("yedek.zip"), deep + QStringLiteral("yedek.zip")},  // relative: left to the caller
    };
    for (const auto& c : cases) EXPECT_EQ(windows_long_path(c.given), c.expected) << c.given.toStdString();
}
