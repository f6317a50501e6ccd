// The install tree: this build installed into a temporary prefix with `cmake --install` starts from
// there on a fresh data folder and reaches the first-run wizard with its own style sheet and Qt's
// Turkish texts, whatever the working folder.
#include "tests/support/log_capture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace varnolek {
namespace {

// The messages of the day files of a data folder, in order.
QStringList logged_messages(const QString& data_dir) {
    return testing::day_file_messages(QDir(data_dir).filePath(QStringLiteral("logs")));
}

QString read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The names of the sections of a 64-bit little-endian ELF file; empty when it is none.
QStringList elf_sections(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    const uchar* bytes = file.map(0, size);
    if (!bytes || size < 64 || std::memcmp(bytes, "\x7f" "ELF\x02\x01", 6) != 0) return {};
    const auto read = [&](qint64 at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
        return value;
    };
    const quint64 table = read(0x28, 8);
    const quint64 entry = read(0x3a, 2);
    const quint64 count = read(0x3c, 2);
    const quint64 names_index = read(0x3e, 2);
    if (entry < 64 || names_index >= count || table + count * entry > quint64(size)) return {};
    const quint64 names = read(qint64(table + names_index * entry + 0x18), 8);
    QStringList sections;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 name = names + read(qint64(table + i * entry), 4);
        if (name >= quint64(size)) return {};
        sections << QString::fromLatin1(reinterpret_cast<const char*>(bytes + name),
                                        qsizetype(qstrnlen(reinterpret_cast<const char*>(bytes + name), size_t(size - qint64(name)))));
    }
    return sections;
}

class InstallTreeTest : public ::testing::Test {
protected:
    QTemporaryDir prefix;
    QTemporaryDir data;
    QTemporaryDir elsewhere;  // the working folder of the installed program
    QTemporaryDir scratch;    // its output and its per-user key folder

    void SetUp() override {
        ASSERT_TRUE(prefix.isValid() && data.isValid() && elsewhere.isValid() && scratch.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VARNOLEK_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(VARNOLEK_BUILD_DIR), QStringLiteral("--prefix"),
                       prefix.path()});
        ASSERT_TRUE(install.waitForFinished(180'000)) << "cmake --install did not finish";
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    QString installed(const QString& relative) const { return QDir(prefix.path()).filePath(relative); }
};

TEST_F(InstallTreeTest, TheInstalledProgramReachesTheWizardWithItsStyleSheetAndTurkishTexts) {
    for (const char* relative : {"VARNOLEK", "varnolek/ui/resources/style.qss", "varnolek/ui/resources/icons/app.ico",
                                 "varnolek/ui/resources/icons/app_64.png", "varnolek/ui/resources/icons/logo.png",
                                 "varnolek/ui/resources/icons/arrow_down.png", "varnolek/ui/resources/icons/arrow_down@2x.png",
                                 "translations/qtbase_tr.qm"})
        EXPECT_TRUE(QFileInfo(installed(QString::fromLatin1(relative))).isFile()) << relative;
    ASSERT_TRUE(QFileInfo(installed(QStringLiteral("VARNOLEK"))).isExecutable());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VARNOLEK_DATA_DIR"), data.path());
    env.insert(QStringLiteral("VARNOLEK_MODE"), QStringLiteral("production"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path());
    env.remove(QStringLiteral("VARNOLEK_LOG_LEVEL"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(elsewhere.path());
    const QString output = QDir(scratch.path()).filePath(QStringLiteral("output.txt"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(output);
    program.start(installed(QStringLiteral("VARNOLEK")), {});
    ASSERT_TRUE(program.waitForStarted(30'000));

    const QString wizard_line = QStringLiteral("First run detected, launching setup wizard");
    QDeadlineTimer deadline(120'000);
    while (!logged_messages(data.path()).contains(wizard_line) && program.state() == QProcess::Running &&
           !deadline.hasExpired())
        QThread::msleep(50);
    // Still running once the wizard is up: it waits for the user rather than failing on the way.
    const bool stays = !program.waitForFinished(1500);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(30'000);
    }

    const QStringList messages = logged_messages(data.path());
    EXPECT_TRUE(messages.contains(wizard_line)) << messages.join('\n').toStdString() << read_all(output).toStdString();
    EXPECT_TRUE(stays) << read_all(output).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Qt translation loaded: ") +
                                  QDir::toNativeSeparators(installed(QStringLiteral("translations/qtbase_tr.qm")))))
        << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Stylesheet loaded successfully"))) << messages.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(QDir(data.path()).filePath(QStringLiteral("varnolek.db"))).isFile());
}

// A plain `cmake --install` strips the program: the installed one has neither a symbol table nor
// debugging sections. A debug build shows that both were there before; a build without debugging
// sections (a release build) has only its symbol table to lose, and the comparison is skipped.
TEST_F(InstallTreeTest, TheInstalledProgramIsStripped) {
    const QStringList built = elf_sections(QStringLiteral(VARNOLEK_BUILT_PROGRAM));
    const QStringList shipped = elf_sections(installed(QStringLiteral("VARNOLEK")));
    ASSERT_TRUE(built.contains(QStringLiteral(".text"))) << "an ELF program: " << built.join(' ').toStdString();
    ASSERT_TRUE(shipped.contains(QStringLiteral(".text"))) << "an ELF program: " << shipped.join(' ').toStdString();
    EXPECT_FALSE(shipped.contains(QStringLiteral(".symtab"))) << shipped.join(' ').toStdString();
    EXPECT_TRUE(shipped.filter(QRegularExpression(QStringLiteral("^\\.debug_"))).isEmpty()) << shipped.join(' ').toStdString();
    if (!built.contains(QStringLiteral(".debug_info")))
        GTEST_SKIP() << "the built program has no debugging sections to compare with (a build without -g): only the "
                        "installed one was checked";
    EXPECT_TRUE(built.contains(QStringLiteral(".symtab"))) << built.join(' ').toStdString();
}

// The step after Qt's deployment on Windows copies the libraries that the deployed plugins load
// themselves. Run here on a folder that holds Qt's JPEG plugin, with this machine's library folder
// in the place of vcpkg's: the plugin's libjpeg must land in the program folder.
TEST(InstallPluginLibrariesTest, ALibraryThatADeployedPluginLoadsIsCopiedBesideTheProgram) {
    const QString plugin = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).filePath(QStringLiteral("imageformats/libqjpeg.so"));
    if (!QFileInfo::exists(plugin)) GTEST_SKIP() << "Qt's JPEG plugin is not installed: " << plugin.toStdString();
    QTemporaryDir program_dir;
    ASSERT_TRUE(program_dir.isValid());
    const QString plugins = QDir(program_dir.path()).filePath(QStringLiteral("plugins/imageformats"));
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(QFile::copy(plugin, QDir(plugins).filePath(QStringLiteral("libqjpeg.so"))));

    QProcess step;
    step.setProcessChannelMode(QProcess::MergedChannels);
    step.start(QStringLiteral(VARNOLEK_CMAKE_COMMAND),
               {QStringLiteral("-DVARNOLEK_PROGRAM_DIR=") + program_dir.path(),
                QStringLiteral("-DVARNOLEK_LIBRARY_DIRS=") + QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu")).canonicalFilePath(),
                QStringLiteral("-DVARNOLEK_LIBRARY_GLOB=*.so*"), QStringLiteral("-P"),
                QStringLiteral(VARNOLEK_SOURCE_DIR "/cmake/InstallPluginLibraries.cmake")});
    ASSERT_TRUE(step.waitForFinished(120'000));
    const QString output = QString::fromUtf8(step.readAll());
    ASSERT_EQ(step.exitCode(), 0) << output.toStdString();

    EXPECT_TRUE(QFileInfo(QDir(program_dir.path()).filePath(QStringLiteral("libjpeg.so.62"))).isFile()) << output.toStdString();
    // What was there stays as it was; nothing lands in the plugin's own folder.
    EXPECT_EQ(QDir(plugins).entryList(QDir::Files), QStringList{QStringLiteral("libqjpeg.so")});
}

}  // namespace
}  // namespace varnolek
