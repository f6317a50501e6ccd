/*
 * Checks how the configuration is read from the environment, which folders it creates and when,
 * and how paths are joined and tied to the executable's folder. Each environment case sets its
 * variables, calls load_config() and compares the record with the disk. Building an AppConfig
 * makes the data folder, while the logs and backups folders appear only when their getters are
 * called. Tests that write files work in temporary folders.
 */
#include "tests/support/printers.h"
#include "tests/support/temp_data_dir.h"
#include "varnolek/config.h"
#include "varnolek/constants.h"
#include "varnolek/platform/environment.h"
#include "varnolek/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using varnolek::AppConfig;
using varnolek::load_config;
using varnolek::testing::ScopedEnv;

namespace {

// Runs the test body with the working directory inside a fresh folder.
class InTempCwd {
public:
    // The old directory is read before the switch, as members are initialized ahead of the
    // constructor body.
    InTempCwd() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    // Leaves the folder before dir_ is destroyed and deletes it; Windows does not remove a folder
    // that is some process's working directory.
    ~InTempCwd() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

using Env = std::optional<QByteArray>;

// One row of the environment matrix: five inputs and the four fields expected from them. As an
// input, nullopt leaves the variable unset, while "" sets it to an empty value.
struct EnvCase {
    const char* name;
    Env mode, data_dir, log_level, salt, programdata;
    // Expected values; "<root>" in data_dir stands for the test's PROGRAMDATA folder.
    const char* expected_mode;
    // Compared as text after "<root>" is replaced, so a relative value has to come back relative.
    const char* expected_data_dir;
    const char* expected_level;
    const char* expected_salt;
};
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

// Must stay above ENV_CASES, whose rows copy it: objects in one source file are initialized in the
// order of their definitions.
const QByteArray ROOT = "<root>";

// Only the exact text "production" selects that mode; other case, a leading blank or an empty
// value gives "development". An empty data folder counts as unset, but an empty PROGRAMDATA is
// used as it is and leaves the relative path "VARNOLEK".
const EnvCase ENV_CASES[] = {
    {"nothing_set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ROOT,
     "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"production", "production", std::nullopt, "INFO", "s3cr3t", ROOT, "production", "<root>/VARNOLEK", "INFO", "s3cr3t"},
    {"mode_case_matters", "Production", std::nullopt, std::nullopt, std::nullopt, ROOT,
     "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"mode_unknown", "prod", std::nullopt, std::nullopt, std::nullopt, ROOT, "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"mode_empty", "", std::nullopt, std::nullopt, std::nullopt, ROOT, "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"mode_blank_padded", " production", std::nullopt, std::nullopt, std::nullopt, ROOT,
     "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"data_dir_empty_is_default", std::nullopt, "", std::nullopt, std::nullopt, ROOT,
     "development", "<root>/VARNOLEK", "DEBUG", ""},
    {"data_dir_relative_kept", std::nullopt, "rel/data", std::nullopt, std::nullopt, ROOT,
     "development", "rel/data", "DEBUG", ""},
    {"level_not_checked_here", std::nullopt, std::nullopt, "debug", std::nullopt, ROOT,
     "development", "<root>/VARNOLEK", "debug", ""},
    {"programdata_empty_is_relative", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "",
     "development", "VARNOLEK", "DEBUG", ""},
};

class LoadConfigFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

}  // namespace

TEST_P(LoadConfigFromEnvironment, BuildsRecordAndCreatesDataFolder) {
    const EnvCase& c = GetParam();
    // Comes first so that the relative cases, "rel/data" and "VARNOLEK", create their folders
    // inside the temporary one. Being declared first, it is also destroyed last.
    InTempCwd cwd;
    // This folder is not created here, so load_config() has to make it together with the VARNOLEK
    // folder below it.
    const QString root = cwd.path() + QStringLiteral("/pd");
    // The temporary path is known only at run time, so the marker is swapped here. Unset and empty
    // values pass through unchanged.
    auto expand = [&](const Env& v) -> Env {
        if (v && *v == ROOT) return root.toUtf8();
        return v;
    };
    // These five objects must be named variables that live to the end of the test; a temporary
    // would be gone before load_config() reads the environment.
    ScopedEnv mode("VARNOLEK_MODE", c.mode);
    ScopedEnv data("VARNOLEK_DATA_DIR", c.data_dir);
    ScopedEnv level("VARNOLEK_LOG_LEVEL", c.log_level);
    ScopedEnv salt("VARNOLEK_DB_SALT", c.salt);
    ScopedEnv programdata("PROGRAMDATA", expand(c.programdata));

    const AppConfig config = load_config();
    QString expected_dir = QString::fromUtf8(c.expected_data_dir);
    // "<root>/VARNOLEK" becomes the "pd/VARNOLEK" folder of this run; "rel/data" has no marker and
    // stays as it is.
    expected_dir.replace(QStringLiteral("<root>"), root);
    EXPECT_EQ(config.mode, QString::fromUtf8(c.expected_mode));
    EXPECT_EQ(config.data_dir, expected_dir);
    EXPECT_EQ(config.log_level, QString::fromUtf8(c.expected_level));
    EXPECT_EQ(config.db_salt, QString::fromUtf8(c.expected_salt));
    // Relative folders are made under the working directory.
    EXPECT_TRUE(QFileInfo(QDir(cwd.path()).filePath(expected_dir)).isDir()) << expected_dir.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Matrix, LoadConfigFromEnvironment, ::testing::ValuesIn(ENV_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The body is compiled only for systems other than Windows. XDG_DATA_HOME points to a temporary
// folder, so the expected path does not depend on the user's home.
TEST(DefaultDataDir, LinuxFallsBackToGenericDataFolderWhenProgramDataUnset) {
#ifndef _WIN32
    QTemporaryDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.path().toUtf8());
    ScopedEnv programdata("PROGRAMDATA", std::nullopt);
    EXPECT_EQ(varnolek::config::get_default_data_dir(), home.path() + QStringLiteral("/VARNOLEK"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/VARNOLEK"))) << "the default must touch no file";
#endif
}

TEST(AppConfig, DerivedPathsAndTheirFolders) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a/b/data");
    // Only the temporary folder exists so far; the constructor has to create "a", "a/b" and
    // "a/b/data".
    const AppConfig config(QStringLiteral("production"), dir);
    ASSERT_TRUE(QFileInfo(dir).isDir()) << "the build creates every missing parent";

    EXPECT_EQ(config.db_path(), dir + QStringLiteral("/varnolek.db"));
    // db_path() only puts the path together and creates no file.
    EXPECT_FALSE(QFileInfo::exists(config.db_path()));

    // The logs folder is missing until log_dir() is first called. The second call finds it in
    // place and must return the same path without an error.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/logs")));
    EXPECT_EQ(config.log_dir(), dir + QStringLiteral("/logs"));
    EXPECT_EQ(config.log_dir(), dir + QStringLiteral("/logs"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/logs")).isDir());
    EXPECT_EQ(config.backup_dir(), dir + QStringLiteral("/backups"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/backups")).isDir());
}

TEST(AppConfig, ExistingFolderKeepsItsContents) {
    QTemporaryDir tmp;
    QFile keep(tmp.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();
    const AppConfig config(QStringLiteral("development"), tmp.path());
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("keep.txt"))));
}

TEST(AppConfig, FailuresOfTheFileSystemAreRaised) {
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The path exists but is a regular file, so no folder can be made there. In the next check the
    // same file stands where a parent folder is needed.
    EXPECT_THROW(AppConfig(QStringLiteral("development"), blocker), std::filesystem::filesystem_error);
    EXPECT_THROW(AppConfig(QStringLiteral("development"), blocker + QStringLiteral("/sub")),
                 std::filesystem::filesystem_error);

    // Only the last level of the logs folder is made: a vanished data folder is an error.
    const QString dir = tmp.filePath(QStringLiteral("data"));
    const AppConfig config(QStringLiteral("development"), dir);
    // The constructor has just created this folder. With it gone, "logs" and "backups" have no
    // parent, and the getters throw instead of building the chain again.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    EXPECT_THROW(config.log_dir(), std::filesystem::filesystem_error);
    EXPECT_THROW(config.backup_dir(), std::filesystem::filesystem_error);

    // A file in place of the logs folder.
    const AppConfig again(QStringLiteral("development"), dir);
    // Building the second record has made the data folder again, so this file can be created in
    // it. log_dir() then meets a file under the name it needs for a folder.
    QFile logs(dir + QStringLiteral("/logs"));
    ASSERT_TRUE(logs.open(QIODevice::WriteOnly));
    logs.close();
    EXPECT_THROW(again.log_dir(), std::filesystem::filesystem_error);
}

// An optional holding an empty string does not equal nullopt, so the comparisons tell the two
// states apart. The fallback is used only for an unset variable, never for an empty one.
TEST(Environment, TellsUnsetFromEmpty) {
    {
        ScopedEnv v("VARNOLEK_TEST_VAR", std::nullopt);
        EXPECT_EQ(varnolek::platform::env_var("VARNOLEK_TEST_VAR"), std::nullopt);
        EXPECT_EQ(varnolek::platform::env_var_or("VARNOLEK_TEST_VAR", QStringLiteral("fb")), QStringLiteral("fb"));
    }
    {
        ScopedEnv v("VARNOLEK_TEST_VAR", QByteArray(""));
        EXPECT_EQ(varnolek::platform::env_var("VARNOLEK_TEST_VAR"), QString());
        EXPECT_EQ(varnolek::platform::env_var_or("VARNOLEK_TEST_VAR", QStringLiteral("fb")), QString());
    }
    {
        // The bytes are UTF-8, so the result also shows that letters outside Latin-1 are read
        // correctly.
        ScopedEnv v("VARNOLEK_TEST_VAR", QByteArray("Şube ı"));
        EXPECT_EQ(varnolek::platform::env_var("VARNOLEK_TEST_VAR"), QStringLiteral("Şube ı"));
    }
}

TEST(Constants, ResourcePathsHangOffTheExecutableFolder) {
    namespace c = varnolek::constants;
    const QString exe_dir = varnolek::platform::executable_dir();
    EXPECT_TRUE(QFileInfo(exe_dir).isAbsolute());
    EXPECT_EQ(exe_dir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(c::APP_DIR(), exe_dir + QStringLiteral("/varnolek"));
    EXPECT_EQ(c::RESOURCES_DIR(), exe_dir + QStringLiteral("/varnolek/ui/resources"));
    EXPECT_EQ(c::ICONS_DIR(), exe_dir + QStringLiteral("/varnolek/ui/resources/icons"));
    EXPECT_EQ(c::STYLESHEET_PATH(), exe_dir + QStringLiteral("/varnolek/ui/resources/style.qss"));

    // The working directory does not matter.
    InTempCwd cwd;
    // Asked again after the working directory has changed, so a path built from the current
    // directory would differ here.
    EXPECT_EQ(c::APP_DIR(), exe_dir + QStringLiteral("/varnolek"));
}

// The tests see the resources as they are now: every resource file lies beside the test program
// as it stands in the sources (a copy made only when the program was last linked would give the
// screen tests an old style sheet).
TEST(Constants, TheResourcesBesideTheProgramAreTheCurrentOnes) {
    // VARNOLEK_SOURCE_DIR has to be a string literal from the build, since it is joined with the
    // text after it at compile time.
    const QDir sources(QStringLiteral(VARNOLEK_SOURCE_DIR "/varnolek/ui/resources"));
    const QDir copies(varnolek::constants::RESOURCES_DIR());
    QStringList compared;
    // Walks the source tree including hidden files and subfolders. The comparison goes one way: a
    // file that exists only beside the program is not noticed.
    for (QDirIterator it(sources.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString name = sources.relativeFilePath(it.next());
        if (name.endsWith(QLatin1String(".gitkeep"))) continue;
        SCOPED_TRACE(name.toStdString());
        QFile source(sources.filePath(name));
        QFile copy(copies.filePath(name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "no copy beside the program";
        // Compared inside EXPECT_TRUE so that a failure does not print the contents of both files,
        // which may be images.
        EXPECT_TRUE(source.readAll() == copy.readAll()) << "the copy is not the current file";
        compared << name;
    }
    // With an empty source folder the loop would compare nothing and pass; these two names prove
    // that it reached the top level and a subfolder.
    EXPECT_TRUE(compared.contains(QStringLiteral("style.qss")));
    EXPECT_TRUE(compared.contains(QStringLiteral("icons/logo.png")));
}

// A slash is added only if the base is not empty and does not already end in "/" or "\".
// Backslashes within the base are kept, so "C:\ProgramData" gives "C:\ProgramData/VARNOLEK".
TEST(PathJoin, OneSeparatorAndEmptyBase) {
    using varnolek::platform::join_path;
    EXPECT_EQ(join_path(QString(), QStringLiteral("VARNOLEK")), QStringLiteral("VARNOLEK"));
    EXPECT_EQ(join_path(QStringLiteral("C:\\ProgramData"), QStringLiteral("VARNOLEK")), QStringLiteral("C:\\ProgramData/VARNOLEK"));
    EXPECT_EQ(join_path(QStringLiteral("C:\\"), QStringLiteral("VARNOLEK")), QStringLiteral("C:\\VARNOLEK"));
    EXPECT_EQ(join_path(QStringLiteral("/srv/"), QStringLiteral("x")), QStringLiteral("/srv/x"));
}
