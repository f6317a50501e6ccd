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
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
