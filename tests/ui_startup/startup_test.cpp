// The whole start-up in-process, on a temporary data folder: log lines, boxes, exit codes, the
// first-run seeding and the way on to the sign-in and the main window.
#include "tests/support/database_damage.h"
#include "tests/support/log_capture.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/app.h"
#include "varnolek/constants.h"
#include "varnolek/core/crypto.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/platform/instance_lock.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/program_style.h"
#include "varnolek/ui/setup_wizard.h"
#include "varnolek/ui/splash.h"
#include "varnolek/ui/translations.h"
#include "varnolek/utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QSysInfo>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>
#include <thread>

#include <functional>

namespace varnolek {
namespace {

namespace models = db::models;

// The field lists exactly as the database must hold them.
const char* const GOLDEN_SCHEMAS[] = {
    R"json({"fields": [{"key": "kalibre", "label": "Kalibre", "type": "select", "options": ["9mm", "7.65mm", ".45 ACP", ".380 ACP"], "required": true, "order": 1}, {"key": "sarjor_kapasitesi", "label": "\u015earj\u00f6r Kapasitesi", "type": "number", "min": 1, "max": 30, "required": false, "order": 2}, {"key": "sarjor_adedi", "label": "\u015earj\u00f6r Adedi", "type": "number", "min": 0, "max": 10, "required": false, "order": 3}, {"key": "mermi_sayisi", "label": "Teslim Edilen Mermi", "type": "number", "min": 0, "max": 1000, "required": false, "order": 4}, {"key": "kilif", "label": "K\u0131l\u0131f", "type": "select", "options": ["Var", "Yok"], "required": false, "order": 5}]})json",
    R"json({"fields": [{"key": "kalibre", "label": "Kalibre", "type": "select", "options": ["5.56x45mm", "7.62x51mm", "7.62x39mm", "12 Gauge"], "required": true, "order": 1}, {"key": "sarjor_kapasitesi", "label": "\u015earj\u00f6r Kapasitesi", "type": "number", "min": 1, "max": 100, "required": false, "order": 2}, {"key": "sarjor_adedi", "label": "\u015earj\u00f6r Adedi", "type": "number", "min": 0, "max": 20, "required": false, "order": 3}, {"key": "mermi_sayisi", "label": "Teslim Edilen Mermi", "type": "number", "min": 0, "max": 5000, "required": false, "order": 4}, {"key": "durbun", "label": "D\u00fcrb\u00fcn/Optik", "type": "select", "options": ["Yok", "K\u0131rm\u0131z\u0131 Nokta", "ACOG", "LPVO", "Di\u011fer"], "required": false, "order": 5}, {"key": "susturucu", "label": "Susturucu", "type": "select", "options": ["Var", "Yok"], "required": false, "order": 6}]})json",
    R"json({"fields": [{"key": "kalibre", "label": "Kalibre", "type": "select", "options": ["5.56x45mm", "7.62x51mm", "7.62x54mm", "12.7x99mm"], "required": true, "order": 1}, {"key": "besleme_tipi", "label": "Besleme Tipi", "type": "select", "options": ["\u015earj\u00f6r", "\u015eerit/Bant", "Kutu"], "required": false, "order": 2}, {"key": "sarjor_adedi", "label": "\u015earj\u00f6r/\u015eerit Adedi", "type": "number", "min": 0, "max": 50, "required": false, "order": 3}, {"key": "mermi_sayisi", "label": "Teslim Edilen Mermi", "type": "number", "min": 0, "max": 10000, "required": false, "order": 4}, {"key": "sehpa", "label": "Sehpa/Bipod", "type": "select", "options": ["Var", "Yok"], "required": false, "order": 5}]})json",
    R"json({"fields": [{"key": "kalibre", "label": "Kalibre", "type": "select", "options": ["7.62x51mm", "8.6x70mm (.338)", "12.7x99mm"], "required": true, "order": 1}, {"key": "sarjor_kapasitesi", "label": "\u015earj\u00f6r Kapasitesi", "type": "number", "min": 1, "max": 20, "required": false, "order": 2}, {"key": "sarjor_adedi", "label": "\u015earj\u00f6r Adedi", "type": "number", "min": 0, "max": 10, "required": false, "order": 3}, {"key": "mermi_sayisi", "label": "Teslim Edilen Mermi", "type": "number", "min": 0, "max": 500, "required": false, "order": 4}, {"key": "durbun", "label": "Ni\u015fan D\u00fcrb\u00fcn\u00fc", "type": "text", "required": false, "order": 5}, {"key": "bipod", "label": "Bipod", "type": "select", "options": ["Var", "Yok"], "required": false, "order": 6}]})json",
    R"json({"fields": [{"key": "tip", "label": "Tip", "type": "select", "options": ["Savunma", "Taarruz", "Sis", "Ses/I\u015f\u0131k", "E\u011fitim"], "required": true, "order": 1}, {"key": "adet", "label": "Adet", "type": "number", "min": 1, "max": 100, "required": true, "order": 2}]})json",
    R"json({"fields": [{"key": "aciklama", "label": "A\u00e7\u0131klama", "type": "textarea", "required": false, "order": 1}]})json",
};

// Fixture that runs the real start-up on the test program's own application object. Every test
// gets an empty data folder, an empty settings folder, production mode and the default log level;
// a test that needs another value sets a ScopedEnv of its own on top. After run() the log files
// and the database are read back from the folder. The members are built in the order written, so
// key_home exists before its path goes into the environment.
class StartupTest : public ::testing::Test {
protected:
    testing::TempDataDir data_dir;
    QTemporaryDir key_home;
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};
    testing::ScopedEnv mode_env{"VARNOLEK_MODE", QByteArray("production")};
    testing::ScopedEnv level_env{"VARNOLEK_LOG_LEVEL", std::nullopt};
    // Answers message boxes for the whole test, so none can block it. The record grows from run to
    // run, which is why tests with several runs call clear() in between.
    testing::PromptAnswers prompts;

    // Copies the default locale as it is before the start-up replaces it with Turkish.
    QLocale saved_locale;

    // The logger, style sheet, translator and default locale belong to the process, not to the
    // fixture; left in place they would leak into the tests that follow.
    ~StartupTest() override {
        utils::reset_logger();
        qApp->setStyleSheet(QString());
        ui::remove_qt_translation();
        QLocale::setDefault(saved_locale);
    }

    int run() {
        // argv needs writable characters and a closing null pointer, as main() would receive them.
        int argc = 1;
        char arg0[] = "VARNOLEK";
        char* argv[] = {arg0, nullptr};
        // Passes the existing application object, because Qt allows one per process and the tests
        // already have it.
        const int code = app::run_application(argc, argv, qApp);
        utils::reset_logger();  // closes the day file so that it can be read whole
        return code;
    }

    QString db_path() const { return data_dir.file(QStringLiteral("varnolek.db")); }

    // The messages of the day files in the data folder's log folder, in order.
    QStringList log_messages() const { return testing::day_file_messages(data_dir.file(QStringLiteral("logs"))); }

    // The lines of the run before last start at its own "Logger initialized".
    QStringList last_run_messages() const {
        // Several runs in one test write to the same day file, so the last opening line marks
        // where the latest run begins.
        const QStringList all = log_messages();
        return all.mid(all.lastIndexOf(QStringLiteral("Logger initialized")));
    }

    QString stylesheet_line() const {
        // QFileInfo gives size 0 for a missing file as well as for an empty one, and both count as
        // not found.
        return QFileInfo(constants::STYLESHEET_PATH()).size() > 0
                   ? QStringLiteral("Stylesheet loaded successfully")
                   : QStringLiteral("Stylesheet not found, using default styles");
    }

    // Qt's Turkish texts come from the first folder that has them (this machine has them installed).
    static QString translation_line() {
        // Follows the folder order of the program and stops at the first hit, so the expected path
        // is the one the program logs even if several folders hold the file.
        for (const QString& dir : ui::qt_translation_dirs()) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(ui::QT_TRANSLATION_FILE));
            if (QFileInfo(path).isFile()) return QStringLiteral("Qt translation loaded: ") + QDir::toNativeSeparators(path);
        }
        // Reached when no folder holds the file; a failing comparison of the opening lines then
        // names the cause.
        return QStringLiteral("(no Qt translation installed)");
    }

    QStringList opening_lines() const {
        // Seven lines, in the order they are logged. Other tests count on it: they skip the
        // opening with mid(7) and read the mode at index 2.
        return {QStringLiteral("Logger initialized"),
                QStringLiteral("Starting VARNOLEK v1.3.0"),
                QStringLiteral("Mode: production"),
                QStringLiteral("Data directory: ") + QDir::toNativeSeparators(data_dir.path()),
                translation_line(),
                stylesheet_line(),
                QStringLiteral("Database connected: ") + db_path()};
    }

    // A database that has been set up, with the administrator "admin" / "Gizli123"; `more` adds
    // records in the same unit of work.
    void seed_set_up(const std::function<void(db::Session&)>& more = {}) {
        db::DatabaseSession database(db::create_db_engine(db_path()));
        database.create_all();
        // Both records and whatever `more` adds are written in this one session, so a failure
        // cannot leave an administrator without the mark below.
        database.get_session([&](db::Session& s) {
            models::User admin;
            admin.username = QStringLiteral("admin");
            admin.password_hash = core::hash_password(QStringLiteral("Gizli123"));
            admin.full_name = QStringLiteral("Ali Şahin");
            admin.role = QString::fromLatin1(models::UserRole::ADMIN);
            s.add(admin);
            models::Setting done;
            // This mark is what sends the start to the sign-in; without it the wizard opens even
            // if a user exists.
            done.key = QString::fromLatin1(models::SettingKeys::APP_INITIALIZED);
            done.value = QStringLiteral("true");
            s.add(done);
            // Calling an empty std::function would throw, and the default argument is one.
            if (more) more(s);
        });
    }

    // A reading connection of the test's own on the program's database file.
    template <class F>
    auto read_db(F&& block) {
        // Opens a new connection for each call, so a test sees what is stored in the file and not
        // what the program still holds in memory.
        db::DatabaseSession database(db::create_db_engine(db_path()));
        return database.get_session(block);
    }
    std::int64_t count(const char* table) {
        return read_db([&](db::Session& s) {
            // SQL cannot bind a table name as a parameter, so it is joined into the text; the
            // callers pass fixed names.
            SQLite::Statement q(s.db(), std::string("SELECT COUNT(*) FROM ") + table);
            // COUNT(*) yields exactly one row, even for an empty table, so a single step is
            // enough.
            q.executeStep();
            return q.getColumn(0).getInt64();
        });
    }
};

// Every face a splash screen paints, as "message|progress", without repeats in a row.
class SplashRecorder : public QObject {
public:
    // A filter on the application sees the events of every widget, including splash screens
    // created later. It has to be installed before run().
    SplashRecorder() { qApp->installEventFilter(this); }
    ~SplashRecorder() override { qApp->removeEventFilter(this); }
    // Open to the tests, so that they can put marks of their own between the faces.
    QStringList faces;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* splash = qobject_cast<ui::SplashScreen*>(watched)) {
                // The filter runs before the widget handles the event, so this is the state about
                // to be painted.
                const QString face = splash->message() + QLatin1Char('|') + QString::number(splash->progress());
                // Qt may repaint an unchanged face at any time, so a repeat right after itself is
                // dropped. The same face may come again later, as "Yükleniyor...|0" does for the
                // second splash.
                if (faces.isEmpty() || faces.last() != face) faces << face;
            }
        // False passes the event on; true would swallow it and the splash would not be painted.
        return false;
    }
};

QLineEdit* field(QWidget* root, const char* member) { return testing::find_member<QLineEdit>(root, member); }

// Fills every page of the wizard with these entries and presses "Tamamla".
void finish_wizard(ui::SetupWizard* wizard, const QString& org_name, const QString& username,
                   const QString& password) {
    testing::click(wizard->button(QWizard::NextButton));
    // The unit is left blank, which the wizard allows; the seeding test expects it stored as an
    // empty text.
    testing::type_text(field(wizard, "_org_name_input"), org_name);
    testing::click(wizard->button(QWizard::NextButton));
    testing::type_text(field(wizard, "_fullname_input"), QStringLiteral("Ali Şahin"));
    testing::type_text(field(wizard, "_username_input"), username);
    testing::type_text(field(wizard, "_password_input"), password);
    testing::type_text(field(wizard, "_password_confirm_input"), password);
    testing::click(wizard->button(QWizard::NextButton));
    // The seeding runs inside this click. When it fails, the function still returns, with the
    // wizard open on its last page.
    testing::click(wizard->button(QWizard::FinishButton));
}

void sign_in(ui::LoginDialog* dialog, const QString& username, const QString& password) {
    testing::type_text(field(dialog, "_username_input"), username);
    testing::type_text(field(dialog, "_password_input"), password);
    // The remember box is not touched, so a test that signs in this way does not ask for the user
    // to be stored.
    testing::click(testing::find_named<QPushButton>(dialog, QStringLiteral("loginButton")));
}

// --- a database file that cannot be used as it is -------------------------------------------

struct DamagedStart {
    const char* name;
    // Runs on the finished database, after the seeding has closed it and before the program
    // starts.
    std::function<void(const QString& db_path)> damage;
    bool signs_in;      // the fault shows only once the sign-in reads the damaged part
    const char* box;    // the start of the box's text after the path
    const char* logged;  // the start of the error line, with the database layer's own text
};

void PrintTo(const DamagedStart& c, std::ostream* os) { *os << c.name; }

class StartupDamagedDatabaseTest : public StartupTest, public ::testing::WithParamInterface<DamagedStart> {};

// Whatever is wrong with the file, the start ends in one Turkish box that names the file and what
// to do, never with the database layer's English, and with exit code 1.
TEST_P(StartupDamagedDatabaseTest, ABoxNamesTheFileInTurkishAndTheStartEndsWithOne) {
    const DamagedStart& c = GetParam();
    // Fifty entries of 300 characters are at least 15000 bytes, which spreads the file over
    // several pages, so cutting it in half loses real content. The category gives the main window
    // something to read from the table that one row damages.
    seed_set_up([](db::Session& s) {
        for (int i = 0; i < 50; ++i) {
            models::AuditLog entry;
            entry.action = QStringLiteral("LOGIN");
            entry.details = QString(300, QLatin1Char('x'));
            s.add(entry);
        }
        models::EquipmentCategory rifles;
        rifles.name = QStringLiteral("Tüfek");
        s.add(rifles);
    });
    c.damage(db_path());
    // Lives to the end of the test, so the file stays read-only during the whole run.
    std::optional<testing::ReadOnlyFile> read_only;
    if (QLatin1String(c.name) == QLatin1String("read_only")) {
        // Comes after the seeding, which had to write to the same file.
        read_only.emplace(db_path());
        if (!read_only->ok()) GTEST_SKIP() << "no way to make a file read-only here";
    }
    bool login_shown = false;
    // Armed only for rows that get as far as the sign-in; login_shown must match signs_in in both
    // directions.
    if (c.signs_in)
        testing::when_shown<ui::LoginDialog>([&](ui::LoginDialog* dialog) {
            login_shown = true;
            sign_in(dialog, QStringLiteral("admin"), QStringLiteral("Gizli123"));
        });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(login_shown, c.signs_in);

    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);
    const QString box = prompts.boxes()[0];
    // Compared as far as the line break after the path; the advice that follows may be worded
    // freely, apart from the English phrases excluded below.
    EXPECT_TRUE(box.startsWith(QStringLiteral("Veritabanı Hatası|") + QString::fromUtf8(c.box) +
                               QDir::toNativeSeparators(db_path()) + QLatin1Char('\n')))
        << box.toStdString();
    for (const char* english : {"malformed", "not a database", "readonly", "SQLite format", "attempt to"})
        EXPECT_FALSE(box.contains(QLatin1String(english), Qt::CaseInsensitive)) << english;
    const QStringList messages = log_messages();
    // Only the start of the line is fixed, because some rows end in whatever text the database
    // layer supplies.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](const QString& m) { return m.startsWith(QString::fromUtf8(c.logged)); }))
        << messages.join('\n').toStdString();
    // Holds for the damage found after the sign-in too: the main window failed while being built,
    // so the start does not count as a success.
    EXPECT_FALSE(messages.contains(QStringLiteral("Application started successfully")));
    EXPECT_EQ(testing::visible_top_level<ui::SplashScreen>(), nullptr);
}

// The rows place the fault at different moments. Junk, a cut file and a read-only file are caught
// by the start-up check, an emptied users page at the sign-in, and an emptied categories page
// while the main window is built. The logged text names the stage.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupDamagedDatabaseTest,
    ::testing::Values(
        DamagedStart{"not_a_database",
                     [](const QString& path) {
                         QFile junk(path);
                         ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                         // A real database begins with SQLite's own header text, which these 4096
                         // letters lack.
                         junk.write(QByteArray(4096, 'x'));
                     },
                     false, "Veritabanı dosyası bozuk: ", "Database file is damaged (start-up check): "},
        DamagedStart{"truncated", [](const QString& path) { testing::truncate_file(path, QFileInfo(path).size() / 2); },
                     false, "Veritabanı dosyası bozuk: ", "Database file is damaged (start-up check): "},
        DamagedStart{"zeroed_page_read_at_sign_in", [](const QString& path) { testing::zero_root_page(path, QStringLiteral("users")); },
                     true, "Veritabanı dosyası bozuk: ",
                     "Database file is damaged (sign-in): database disk image is malformed"},
        // The categories are read while the main window is built; the long lists only once their page is shown.
        DamagedStart{"zeroed_page_read_after_sign_in",
                     [](const QString& path) { testing::zero_root_page(path, QStringLiteral("equipment_categories")); },
                     true, "Veritabanı dosyası bozuk: ",
                     "Database file is damaged (main window): database disk image is malformed"},
        DamagedStart{"read_only", [](const QString&) {}, false, "Veritabanı dosyası salt okunur: ",
                     "Database file is read-only (start-up check): "}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero-byte file beside backup archives is a lost database, not a first run: asked about
// before the set-up, and a "no" leaves the file untouched for a restore by hand.
TEST_F(StartupTest, AnEmptyDatabaseBesideBackupsIsAskedAboutBeforeTheSetUp) {
    // Opening for writing is enough to create the file with zero bytes; the temporary QFile closes
    // it at the end of the statement.
    QFile(db_path()).open(QIODevice::WriteOnly);
    QDir().mkpath(data_dir.file(QStringLiteral("backups")));
    {
        // Any content: archives are counted by name, and an empty one is a leftover the start removes.
        QFile archive(data_dir.file(QStringLiteral("backups/varnolek_backup_20250304_101530.zip")));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write("PK");
    }
    bool wizard_shown = false;
    // Not used up by the first run, where no wizard may appear; the same callback then serves the
    // second run, after "Evet".
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        wizard_shown = true;
        wizard->reject();
    });
    prompts.next_button(QMessageBox::No);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Question);
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_TRUE(prompts.boxes()[0].startsWith(QStringLiteral("Veritabanı Boş|Veritabanı dosyası boş: ") +
                                             QDir::toNativeSeparators(db_path())))
        << prompts.boxes()[0].toStdString();
    // The refused start must not even create tables, since that would write to the file.
    EXPECT_EQ(QFileInfo(db_path()).size(), 0);
    EXPECT_FALSE(wizard_shown);

    // "Evet" goes on to the set-up; without archives nothing is asked.
    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    // Zero again, now because the wizard was rejected; wizard_shown tells the two runs apart.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(wizard_shown);
    EXPECT_EQ(prompts.asked().size(), 1u);

    // The second run created the tables, so the file is cut back to zero bytes to look empty once
    // more.
    ASSERT_TRUE(QFile::resize(db_path(), 0));
    ASSERT_TRUE(QDir(data_dir.file(QStringLiteral("backups"))).removeRecursively());
    wizard_shown = false;
    // The earlier callback was used up by the second run, so a new one is needed here.
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        wizard_shown = true;
        wizard->reject();
    });
    prompts.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(wizard_shown);
    EXPECT_TRUE(prompts.asked().empty());
}

// The text of a lock that a program holding `lock_path` writes, with its host line replaced by `host`.
QByteArray lock_text_of_host(const QString& lock_path, const QByteArray& host) {
    QByteArray text;
    {
        // A real QLockFile writes the text, so its format is Qt's own and the helper changes
        // nothing but the host.
        QLockFile own(lock_path);
        EXPECT_TRUE(own.tryLock(0));
        // Has to be read while the lock is held, because unlock() removes the file.
        QFile f(lock_path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        text = f.readAll();
        own.unlock();
    }
    QList<QByteArray> lines = text.split('\n');
    // Guards the index below; a shorter text would mean that the format is not the expected one.
    EXPECT_GE(lines.size(), 3);
    lines[2] = host;
    return lines.join('\n');
}

// A second program on a data folder in use says so at once and ends without touching the database;
// only the restart after a restore waits for the program before it to let go.
TEST_F(StartupTest, ASecondStartOnALockedDataFolderShowsTheNoticeAtOnceAndExitsWithZero) {
    // Takes the lock from within the test process. A second QLockFile object is refused all the
    // same, so no second program is needed.
    QLockFile running(data_dir.file(QString::fromLatin1(platform::INSTANCE_LOCK_FILE)));
    ASSERT_TRUE(running.tryLock(0));
    bool wizard_shown = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        wizard_shown = true;
        testing::click(wizard->button(QWizard::CancelButton));
    });
    // A program that ends a moment later does not make an ordinary second start wait for it.
    std::thread ending([&] {
        // Long enough for an ordinary start to show its notice and end while the lock is still
        // held. A start that waited would obtain the lock after 800 ms and open the wizard, which
        // the checks below would notice.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        running.unlock();
    });
    EXPECT_EQ(run(), 0);
    // The thread uses `running` by reference, so it has to end before the lock is taken again
    // further down.
    ending.join();
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{QStringLiteral("VARNOLEK|VARNOLEK zaten çalışıyor.")});
    // No window exists yet at this point, so the box stands alone.
    EXPECT_EQ(prompts.last().parent, nullptr);
    EXPECT_FALSE(wizard_shown);
    // The refusal comes before the database is opened, which would have created the file.
    EXPECT_FALSE(QFileInfo::exists(db_path()));
    EXPECT_EQ(testing::visible_top_level<ui::SplashScreen>(), nullptr);
    // The lock comes before the log: the refused start wrote no line into the running program's log.
    EXPECT_TRUE(log_messages().isEmpty()) << log_messages().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(data_dir.file(QStringLiteral("logs"))));

    // The restart after a restore waits for its predecessor, and the mark is not passed on.
    ASSERT_TRUE(running.tryLock(0));
    // Same delay as before, but now the start is expected to sit it out and then go on.
    std::thread closing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        running.unlock();
    });
    prompts.clear();
    {
        // Set for this one run; the scope ends right after the checks on it.
        testing::ScopedEnv restarted{"VARNOLEK_RESTARTED_AFTER_RESTORE", QByteArray("1")};
        EXPECT_EQ(run(), 0);
        // The program clears the mark itself. Left in place, it would be inherited by programs
        // started from this one, and those would then wait as well.
        EXPECT_FALSE(qEnvironmentVariableIsSet("VARNOLEK_RESTARTED_AFTER_RESTORE"));
    }
    closing.join();
    // The wizard callback armed at the top was still unused, as the refused start showed no
    // wizard.
    EXPECT_TRUE(wizard_shown);
    EXPECT_TRUE(prompts.asked().empty());
}

// A lock left by a program that crashed is taken over: the program starts.
TEST_F(StartupTest, ALockLeftByAProgramNoLongerRunningIsTakenOver) {
    const QString lock_path = data_dir.file(QString::fromLatin1(platform::INSTANCE_LOCK_FILE));
    // Carries this computer's own name, so the lock counts as local and the process id decides
    // whether its owner still runs.
    QByteArray lock_text = lock_text_of_host(lock_path, QSysInfo::machineHostName().toUtf8());
    QProcess finished;
    qint64 dead_pid = 0;
    // Taken at the start, because processId() returns 0 once the process has ended.
    QObject::connect(&finished, &QProcess::started, [&] { dead_pid = finished.processId(); });
    finished.start(QStringLiteral("true"), QStringList());
    // After this the process has ended and been waited for, so its id belongs to a program that is
    // no longer running.
    ASSERT_TRUE(finished.waitForFinished());
    ASSERT_GT(dead_pid, 0);
    lock_text.replace(0, lock_text.indexOf('\n'), QByteArray::number(dead_pid));
    {
        QFile f(lock_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lock_text);
    }

    bool wizard_shown = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        wizard_shown = true;
        // An attempt by another object fails while the wizard is open, which shows that the
        // program holds the lock and did not merely ignore the old file.
        EXPECT_FALSE(QLockFile(lock_path).tryLock(0));  // held by the program now
        testing::click(wizard->button(QWizard::CancelButton));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(wizard_shown);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_FALSE(QFileInfo::exists(lock_path));  // released at the end
}

// Whatever lies where the lock belongs and cannot be read as one is replaced, and the start goes on.
struct UnreadableLock {
    const char* name;
    // Puts the obstacle at the lock's path before the start.
    std::function<void(const QString& path)> make;
    // The description that the log line gives in brackets.
    const char* found;
};

void PrintTo(const UnreadableLock& c, std::ostream* os) { *os << c.name; }

class StartupUnreadableLockTest : public StartupTest, public ::testing::WithParamInterface<UnreadableLock> {};

TEST_P(StartupUnreadableLockTest, IsReplacedAndTheProgramStarts) {
    const QString lock_path = data_dir.file(QString::fromLatin1(platform::INSTANCE_LOCK_FILE));
    GetParam().make(lock_path);
    bool held = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        // Tested from inside the wizard, the one moment in the run when the test has control and
        // the program should hold the lock.
        held = !QLockFile(lock_path).tryLock(0);
        testing::click(wizard->button(QWizard::CancelButton));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(held);
    EXPECT_TRUE(prompts.asked().empty());
    // Found before the log was open, and logged once it was.
    const QStringList messages = log_messages();
    const qsizetype replaced = messages.indexOf(
        QStringLiteral("Replaced a stale instance lock (%1): %2").arg(QString::fromLatin1(GetParam().found), lock_path));
    // At least 1 rather than 0, because the line before it is read next.
    ASSERT_GE(replaced, 1) << messages.join('\n').toStdString();
    // The lock is dealt with before the log exists, so the note is kept back and written straight
    // after the opening lines up to the data folder.
    EXPECT_EQ(messages[replaced - 1], QStringLiteral("Data directory: ") + QDir::toNativeSeparators(data_dir.path()));
}

void write_lock(const QString& path, const QByteArray& bytes) {
    // WriteOnly truncates, so an existing lock is replaced as a whole and not overwritten in part.
    QFile f(path);
    // A failed ASSERT leaves this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An empty file is told apart from one with unreadable content, and a folder from both. The folder
// of this table is empty; one with content is tested separately below.
INSTANTIATE_TEST_SUITE_P(
    Locks, StartupUnreadableLockTest,
    ::testing::Values(
        UnreadableLock{"empty", [](const QString& path) { write_lock(path, QByteArray()); }, "an empty file"},
        UnreadableLock{"zeros", [](const QString& path) { write_lock(path, QByteArray(512, '\0')); }, "an unreadable file"},
        UnreadableLock{"garbage", [](const QString& path) { write_lock(path, "PK\x03\x04 not a lock\nat all"); },
                       "an unreadable file"},
        UnreadableLock{"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, "a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder with something in it is moved aside whole, never deleted.
TEST_F(StartupTest, ALockFolderWithContentIsMovedAsideWhole) {
    const QString lock_path = data_dir.file(QString::fromLatin1(platform::INSTANCE_LOCK_FILE));
    ASSERT_TRUE(QDir().mkpath(lock_path));
    // One file inside is enough to make the folder more than an empty leftover.
    write_lock(QDir(lock_path).filePath(QStringLiteral("not.txt")), "kept");
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) { testing::click(wizard->button(QWizard::CancelButton)); });
    EXPECT_EQ(run(), 0);
    // The folder keeps its content under the lock's name with ".old" added, and the lock takes the
    // old place.
    QFile kept(lock_path + QStringLiteral(".old/not.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
}

// A lock written on another computer (a data folder copied while the program ran, a PC renamed
// after a crash) is shown with its host and time; only a yes opens the program.
TEST_F(StartupTest, ALockOfAnotherComputerIsShownAndKeptUnlessTheUserSaysYes) {
    const QString lock_path = data_dir.file(QString::fromLatin1(platform::INSTANCE_LOCK_FILE));
    // The process id in this text is that of the running test, but an id from another computer
    // says nothing about processes here, so the user has to decide.
    const QByteArray text = lock_text_of_host(lock_path, "DEPO-PC-2");
    write_lock(lock_path, text);
    // A fixed time, so that the question's "04.03.2025 10:15" can be compared as a whole.
    const QDateTime written(QDate(2025, 3, 4), QTime(10, 15));
    {
        QFile f(lock_path);
        // ReadWrite, because WriteOnly would empty the lock that was just written.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Set after the content, since writing moves the modification time to the present.
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    bool wizard_shown = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        wizard_shown = true;
        testing::click(wizard->button(QWizard::CancelButton));
    });

    EXPECT_EQ(run(), 0);  // the default answer, No
    // Nothing was queued, so the fake gives the question's default, which makes the refused start
    // the outcome of a careless Enter as well.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Question);
    EXPECT_EQ(prompts.boxes()[0],
              QStringLiteral("VARNOLEK|VARNOLEK başka bir bilgisayarda (DEPO-PC-2, 04.03.2025 10:15) açık görünüyor. "
                             "Yine de açılsın mı?"));
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_FALSE(wizard_shown);
    EXPECT_FALSE(QFileInfo::exists(db_path()));
    // As with a lock held on this computer, the refused start leaves no line in a log that may
    // belong to another program.
    EXPECT_TRUE(log_messages().isEmpty()) << log_messages().join('\n').toStdString();
    QFile kept(lock_path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte the same: declining must leave the lock to its owner.
    EXPECT_EQ(kept.readAll(), text);
    // Closed before the second run, which replaces the file.
    kept.close();

    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(wizard_shown);
    // The taking over is logged once the log is open, so the exchange can be followed later.
    EXPECT_TRUE(last_run_messages().contains(QStringLiteral("Instance lock taken over: ") + lock_path));
    EXPECT_FALSE(QFileInfo::exists(lock_path));  // ours, and released at the end
}

TEST_F(StartupTest, CancellingTheWizardEndsWithZeroAndStoresNothing) {
    testing::when_shown<ui::SetupWizard>(
        [](ui::SetupWizard* wizard) { testing::click(wizard->button(QWizard::CancelButton)); });
    EXPECT_EQ(run(), 0);

    // The complete log of the run: the seven opening lines and three more, with nothing after the
    // cancel.
    EXPECT_EQ(log_messages(), opening_lines() << QStringLiteral("Database tables created/verified")
                                              << QStringLiteral("First run detected, launching setup wizard")
                                              << QStringLiteral("Setup cancelled by user"));
    EXPECT_TRUE(prompts.asked().empty());
    // The tables themselves exist by now, so the counts can be read; only their rows are missing.
    EXPECT_EQ(count("settings"), 0);
    EXPECT_EQ(count("users"), 0);
    EXPECT_EQ(count("equipment_categories"), 0);
}

TEST_F(StartupTest, LeftoversOfInterruptedBackupsAndRestoresAreGoneBeforeTheFirstWindow) {
    auto make = [](const QString& path, const QByteArray& bytes) {
        // The leftovers lie in folders that a new data folder does not have yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString snapshot = data_dir.file(QStringLiteral("backups/.working/snapshot_0123456789abcdef.db"));
    const QString partial = data_dir.file(QStringLiteral("backups/.working/archive_0123456789abcdef.zip.Qw3rTy"));
    // Has the name of a finished archive but gets no content below; the empty size alone marks it
    // as a leftover.
    const QString claimed = data_dir.file(QStringLiteral("backups/varnolek_backup_20250304_101530.zip"));
    const QString extracted = data_dir.file(QStringLiteral("restore_temp/photos/a.jpg"));
    // Lies in the working folder without a name of the program's own pattern, so the clean-up has
    // to leave it alone.
    const QString foreign = data_dir.file(QStringLiteral("backups/.working/benim.txt"));
    // Same form of name as the claimed archive but with content, and therefore a real backup.
    const QString archive = data_dir.file(QStringLiteral("backups/varnolek_backup_20250304_101531.zip"));
    const QString restoring = data_dir.file(QStringLiteral("photos/S-1.jpg.restoring"));
    const QString stored_part = data_dir.file(QStringLiteral("photos/S-2.png.part"));
    const QString photo = data_dir.file(QStringLiteral("photos/S-1.jpg"));
    for (const QString& path : {snapshot, partial, extracted, foreign, archive, restoring, stored_part, photo}) make(path, "x");
    make(claimed, QByteArray());

    bool seen_clean = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        // Looked at while the wizard is open, because a clean-up at the end of the run would
        // satisfy the later checks too.
        seen_clean = !QFileInfo::exists(snapshot) && !QFileInfo::exists(data_dir.file(QStringLiteral("restore_temp")));
        testing::click(wizard->button(QWizard::CancelButton));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(seen_clean);
    for (const QString& path : {snapshot, partial, claimed, data_dir.file(QStringLiteral("restore_temp")), restoring, stored_part}) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        // Each removal is logged with its full path, including the restore folder, which goes as a
        // whole under one line.
        EXPECT_TRUE(log_messages().contains(QStringLiteral("Removed leftover of interrupted work: ") + path))
            << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_TRUE(QFileInfo::exists(photo));
}

TEST_F(StartupTest, TheFirstWindowAlreadyHasQtsTurkishTextsAndLocale) {
    QString yes;
    QLocale::Language language = QLocale::AnyLanguage;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        // The box is not shown; its button is read only for the text that Qt's translator gives it
        // at this moment.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        // Qt marks the keyboard shortcut inside the text with "&", which is no part of the word.
        yes = box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
        // A default-built QLocale is the program-wide default, the one the start-up should have
        // set.
        language = QLocale().language();
        wizard->reject();
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(yes, "Evet");
    EXPECT_EQ(language, QLocale::Turkish);
}

// Numbers in files are written in the C library's own form whatever the desktop's locale: by the
// first window the numeric locale that the application object took from the environment is "C".
TEST_F(StartupTest, TheFirstWindowWritesNumbersInTheCLocale) {
    // Copied into a string, since the pointer that setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Formats numbers like "C" but has another name, so a start that leaves the locale alone is
    // seen as "C.UTF-8".
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    std::string seen;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        seen = std::setlocale(LC_NUMERIC, nullptr);
        wizard->reject();
    });
    EXPECT_EQ(run(), 0);
    // The numeric locale belongs to the process and is not put back by the fixture.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(seen, "C");
}

TEST_F(StartupTest, AFinishedWizardSeedsExactlyTheDefaultsAndLeadsToTheLoginAndTheMainWindow) {
    bool maximized = false;
    // The three windows are nested: each callback arms the next one before it does what leads
    // there. The sign-in is awaited before the wizard is finished, the main window before the
    // password is sent.
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        testing::when_shown<ui::LoginDialog>([&](ui::LoginDialog* dialog) {
            testing::when_shown<ui::MainWindow>([&](ui::MainWindow* window) {
                maximized = window->isMaximized();
                // Ends the event loop that the main window runs in; the 0 becomes the exit code of
                // run().
                QCoreApplication::exit(0);
            });
            sign_in(dialog, QStringLiteral("admin"), QStringLiteral("Gizli123"));
        });
        finish_wizard(wizard, QStringLiteral(" 1. Tugay "), QStringLiteral("admin"), QStringLiteral("Gizli123"));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(maximized);
    // The whole path from the wizard to the main window needs no message box.
    EXPECT_TRUE(prompts.asked().empty());

    const QStringList expected_tail = {QStringLiteral("Database tables created/verified"),
                                       QStringLiteral("First run detected, launching setup wizard"),
                                       QStringLiteral("Setup wizard completed, creating initial data..."),
                                       QStringLiteral("Admin user 'admin' created"),
                                       QStringLiteral("Default categories created"),
                                       QStringLiteral("User 'admin' logged in successfully"),
                                       QStringLiteral("Application started successfully"),
                                       QStringLiteral("Application closed with exit code: 0")};
    const QStringList messages = log_messages();
    EXPECT_EQ(messages.mid(0, 7), opening_lines());
    // In this order, with whatever the screens log of their own in between.
    qsizetype at = 0;
    for (const QString& line : expected_tail) {
        // Searches from the line after the last hit, so the lines must come in this order. A
        // missing line gives -1, leaves `at` where it was and costs one failure, not one for each
        // line after it.
        const qsizetype found = messages.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString();
        if (found >= at) at = found + 1;
    }
    // The loop accepts other lines in between but would accept them after the last one too; this
    // rules that out.
    EXPECT_EQ(messages.last(), "Application closed with exit code: 0");

    read_db([&](db::Session& s) {
        // Sorted by key to match the alphabetical list below.
        const auto settings = s.select<models::Setting>(QStringLiteral("ORDER BY key"));
        // Guards the loop's indexes and shows that no other setting was written. The name keeps
        // its blanks, and the missing unit is stored as an empty text, not as NULL.
        ASSERT_EQ(settings.size(), 4u);
        const std::vector<std::pair<QString, std::optional<QString>>> expected = {
            {"app_initialized", QStringLiteral("true")},
            {"app_version", QStringLiteral("1.3.0")},
            {"org_name", QStringLiteral(" 1. Tugay ")},
            {"org_unit", QString()}};
        for (std::size_t i = 0; i < settings.size(); ++i) {
            EXPECT_EQ(settings[i].key, expected[i].first);
            EXPECT_EQ(settings[i].value, expected[i].second) << settings[i].key.toStdString();
        }

        const auto users = s.select<models::User>();
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].username, "admin");
        EXPECT_EQ(users[0].full_name, "Ali Şahin");
        EXPECT_EQ(users[0].role, "admin");
        EXPECT_TRUE(users[0].is_active);
        // The hash itself cannot be compared with a fixed text, so the password is checked against
        // it.
        EXPECT_TRUE(core::verify_password(QStringLiteral("Gizli123"), users[0].password_hash));

        SQLite::Statement q(s.db(), "SELECT name, description, dynamic_schema FROM equipment_categories ORDER BY id");
        const char* const names[] = {"Tabanca", "Tüfek", "Makineli Tüfek", "Keskin Nişancı Tüfeği", "El Bombası", "Diğer"};
        const char* const descriptions[] = {"Kısa namlulu silahlar", "Uzun namlulu silahlar", "Otomatik silahlar",
                                            "Hassas atış silahları", "Patlayıcılar", "Diğer ekipmanlar"};
        int row = 0;
        for (; q.executeStep(); ++row) {
            // Keeps a seventh row from reading past the arrays of six.
            ASSERT_LT(row, 6);
            EXPECT_EQ(q.getColumn(0).getString(), names[row]);
            EXPECT_EQ(q.getColumn(1).getString(), descriptions[row]);
            EXPECT_EQ(q.getColumn(2).getString(), GOLDEN_SCHEMAS[row]) << names[row];
        }
        // Catches the opposite case, fewer rows than expected.
        EXPECT_EQ(row, 6);
    });

    // The next start goes straight to the sign-in; closing it ends the run with 0 and no line of its own.
    testing::when_shown<ui::LoginDialog>([](ui::LoginDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(run(), 0);
    // Skips the seven opening lines of the second run. Neither the first-run line nor the success
    // line may follow, since no wizard opened and nobody signed in.
    EXPECT_EQ(last_run_messages().mid(7), (QStringList{QStringLiteral("Database tables created/verified"),
                                                       QStringLiteral("Login cancelled by user")}));
}

TEST_F(StartupTest, TheSplashWalksItsStepsAndAFinishedWizardBringsAFreshOne) {
    // Has to exist before run(), or the first faces would be missed.
    SplashRecorder recorder;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        // Marks the place of the wizard among the faces. It also separates the two splash screens.
        recorder.faces << QStringLiteral("(wizard)");
        testing::when_shown<ui::LoginDialog>([](ui::LoginDialog* dialog) { dialog->reject(); });
        finish_wizard(wizard, QStringLiteral("Tugay"), QStringLiteral("admin"), QStringLiteral("Gizli123"));
    });
    EXPECT_EQ(run(), 0);
    // A new message and a new progress are painted separately, so most steps give two faces: the
    // new text with the old number, then the new number. The second splash starts over at
    // "Yükleniyor...|0" and goes by 80 to 100.
    EXPECT_EQ(recorder.faces, (QStringList{"Yükleniyor...|0", "Veritabanı başlatılıyor...|0",
                                           "Veritabanı başlatılıyor...|20", "Tablolar oluşturuluyor...|20",
                                           "Tablolar oluşturuluyor...|40", "Yapılandırma kontrol ediliyor...|40",
                                           "Yapılandırma kontrol ediliyor...|60", "(wizard)", "Yükleniyor...|0",
                                           "Giriş bekleniyor...|0", "Giriş bekleniyor...|80", "Hazır|80",
                                           "Hazır|100"}));
    EXPECT_EQ(testing::visible_top_level<ui::SplashScreen>(), nullptr);
}

TEST_F(StartupTest, AFailedSeedingKeepsTheWizardOpenWithItsBoxAndStoresNothing) {
    {
        // In a scope of its own, so that the connection is closed before the program opens the
        // file.
        db::DatabaseSession database(db::create_db_engine(db_path()));
        database.create_all();
        database.get_session([](db::Session& s) {
            models::User taken;
            // Occupies the name the wizard will try to create. The mark for a finished set-up is
            // missing, so the start still takes this for a first run.
            taken.username = QStringLiteral("admin");
            taken.password_hash = QStringLiteral("x");
            s.add(taken);
        });
    }
    bool still_open = false;
    testing::when_shown<ui::SetupWizard>([&](ui::SetupWizard* wizard) {
        finish_wizard(wizard, QStringLiteral("Tugay"), QStringLiteral("admin"), QStringLiteral("Gizli123"));
        // The failure has been reported by the time finish_wizard returns, so the state can be
        // read here: open, and still on page 3.
        still_open = wizard->isVisible() && wizard->currentId() == 3;
        testing::click(wizard->button(QWizard::CancelButton));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(still_open);
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_TRUE(prompts.boxes()[0].startsWith("Hata|Kurulum başarısız:\n")) << prompts.boxes()[0].toStdString();
    // Names the constraint that was broken, so the user learns the reason and not just that the
    // set-up failed.
    EXPECT_TRUE(prompts.boxes()[0].contains("UNIQUE")) << prompts.boxes()[0].toStdString();
    // The attempt is undone as a whole: no setting or category remains, and the one user is the
    // one stored before the run.
    EXPECT_EQ(count("settings"), 0);
    EXPECT_EQ(count("equipment_categories"), 0);
    EXPECT_EQ(count("users"), 1);
}

struct ModeCase {
    // Without a value the variable is removed from the environment, which differs from setting it
    // to an empty text.
    std::optional<QByteArray> mode;
    const char* logged;
    bool echo;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << (c.mode ? '"' + c.mode->toStdString() + '"' : std::string("unset"));
}

class StartupModeTest : public StartupTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartupModeTest, DevelopmentModeEchoesTheSqlAndProductionDoesNot) {
    // Overrides the fixture's "production" for this test. It is destroyed before the fixture's own
    // setting, so the two are undone in the right order.
    testing::ScopedEnv mode{"VARNOLEK_MODE", GetParam().mode};
    testing::when_shown<ui::SetupWizard>([](ui::SetupWizard* wizard) { wizard->reject(); });
    EXPECT_EQ(run(), 0);
    // Index 2 is the mode line, after the logger's line and the version. value() gives an empty
    // text if the log is shorter, where [] would fail.
    EXPECT_EQ(log_messages().value(2), QString::fromLatin1(GetParam().logged));
    // The session outlives run(), so its settings can still be read here.
    EXPECT_EQ(app::get_db_session().engine().echo(), GetParam().echo);
    EXPECT_EQ(app::get_db_session().engine().path(), db_path());
}

// Just the exact word "production" turns the echo off among these rows; an unknown mode and a
// missing one both count as development.
INSTANTIATE_TEST_SUITE_P(Modes, StartupModeTest,
                         ::testing::Values(ModeCase{std::nullopt, "Mode: development", true},
                                           ModeCase{QByteArray("staging"), "Mode: development", true},
                                           ModeCase{QByteArray("production"), "Mode: production", false}));

// --- no silent end -------------------------------------------------------------------------

struct EarlyFailure {
    const char* name;
    // Without a value the variable is unset, so the row runs at the default log level.
    std::optional<QByteArray> log_level;
    const char* in_the_way;  // a file made where the program needs a folder, relative to the data folder
    const char* box_start;
};

void PrintTo(const EarlyFailure& c, std::ostream* os) { *os << c.name; }

class StartupEarlyFailureTest : public StartupTest, public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(StartupEarlyFailureTest, ShowsTheReasonInABoxBeforeExitCodeOne) {
    const EarlyFailure& c = GetParam();
    testing::ScopedEnv level{"VARNOLEK_LOG_LEVEL", c.log_level};
    // Filled for one row only; the others keep the data folder of the fixture.
    std::optional<testing::ScopedEnv> data;
    if (c.in_the_way) {
        const QString blocked = data_dir.file(QString::fromLatin1(c.in_the_way));
        QDir().mkpath(QFileInfo(blocked).absolutePath());
        QFile file(blocked);
        // Opening creates the file that stands in the folder's place.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The folder asked for lies below a path that is a file, "data/inner" under the file
        // "data", so it cannot be created.
        if (QLatin1String(c.in_the_way) == QLatin1String("data"))
            data.emplace("VARNOLEK_DATA_DIR", data_dir.file(QStringLiteral("data/inner")).toUtf8());
    }
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);
    // These failures come before there is a window to attach the box to.
    EXPECT_EQ(prompts.last().parent, nullptr);
    EXPECT_TRUE(prompts.boxes()[0].startsWith(QString::fromUtf8(c.box_start))) << prompts.boxes()[0].toStdString();
    EXPECT_EQ(testing::visible_top_level<ui::SplashScreen>(), nullptr);
}

// One row for each thing needed early: a valid log level, a log folder that can be written and a
// data folder that can be made. The box is the user's only notice where the log itself is what
// failed.
INSTANTIATE_TEST_SUITE_P(
    Causes, StartupEarlyFailureTest,
    ::testing::Values(
        EarlyFailure{"unknown_log_level", QByteArray("NOISY"), nullptr,
                     "Başlatma Hatası|Program başlatılamadı:\nVARNOLEK_LOG_LEVEL ortam değişkeninin değeri geçersiz: \"NOISY\"."},
        EarlyFailure{"log_folder_is_a_file", std::nullopt, "logs",
                     "Başlatma Hatası|Program başlatılamadı:\nGünlük klasörüne yazılamıyor: "},
        EarlyFailure{"data_folder_cannot_be_made", std::nullopt, "data",
                     "Başlatma Hatası|Program başlatılamadı:\nVeri klasörü oluşturulamadı: "}),
    [](const auto& info) { return std::string(info.param.name); });

// VARNOLEK_DATA_DIR naming a file: the box says so and names the path, nothing is made there.
TEST_F(StartupTest, ADataFolderThatIsAFileIsNamedAsAFile) {
    // The blank and the Turkish letter in the name show that the path passes through the
    // environment variable intact.
    const QString file = data_dir.file(QStringLiteral("veri dosyası"));
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    // Closing writes the single byte out, which the size check at the end relies on.
    blocker.close();
    testing::ScopedEnv data{"VARNOLEK_DATA_DIR", file.toUtf8()};
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başlatma Hatası|Program başlatılamadı:\nVeri klasörü bir dosya, klasör değil: " +
                                                    QDir::toNativeSeparators(file)});
    EXPECT_EQ(QFileInfo(file).size(), 1);
}

TEST_F(StartupTest, ALockedDatabaseDuringSignInShowsItsSentenceAndTheLoginAgain) {
    seed_set_up();
    // Another process holds the write lock: the sign-in's own write waits its time out.
    auto other = std::make_shared<SQLite::Database>(db_path().toStdString(), SQLite::OPEN_READWRITE);
    // Takes the write lock at once instead of at the first change. The program can still read the
    // user, so it is the sign-in's write that fails.
    other->exec("BEGIN IMMEDIATE");
    int showings = 0;
    testing::when_shown<ui::LoginDialog>([&](ui::LoginDialog* dialog) {
        ++showings;
        // Waits for the second showing, and has to be armed before the first attempt ends the
        // first one.
        testing::when_shown<ui::LoginDialog>([&](ui::LoginDialog* again) {
            ++showings;
            // Releases the write lock, so the same name and password now succeed.
            other->exec("ROLLBACK");
            testing::when_shown<ui::MainWindow>([](ui::MainWindow*) { QCoreApplication::exit(0); });
            sign_in(again, QStringLiteral("admin"), QStringLiteral("Gizli123"));
        });
        sign_in(dialog, QStringLiteral("admin"), QStringLiteral("Gizli123"));
    });
    EXPECT_EQ(run(), 0);
    // A locked database is treated as passing: the dialog comes back, where other database errors
    // end the start.
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{QStringLiteral(
                                   "Veritabanı Hatası|Veritabanı şu an başka bir işlem tarafından kilitli. Lütfen tekrar deneyin.")});
    const QStringList messages = log_messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) {
        return m.startsWith(QStringLiteral("Sign-in failed, the database is locked: "));
    }));
    EXPECT_TRUE(messages.contains(QStringLiteral("Application started successfully")));
}

TEST_F(StartupTest, AnErrorInsideTheSignInEndsWithItsBoxAndExitCodeOne) {
    seed_set_up();
    {
        // The users table lacks a column the sign-in reads.
        SQLite::Database db(db_path().toStdString(), SQLite::OPEN_READWRITE);
        // The table stays readable, so the check at the start passes and the error appears with
        // the sign-in's own query.
        db.exec("ALTER TABLE users DROP COLUMN locked_until");
    }
    testing::when_shown<ui::LoginDialog>(
        [&](ui::LoginDialog* dialog) { sign_in(dialog, QStringLiteral("admin"), QStringLiteral("Gizli123")); });
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(prompts.boxes().size(), 1u);
    // The prefix names the stage that failed, and the database layer's text is kept here because
    // no Turkish sentence covers this error.
    EXPECT_EQ(prompts.boxes()[0],
              QStringLiteral("Başlatma Hatası|Giriş yapılamadı:\nVeritabanı hatası: no such column: users.locked_until"));
    const QStringList messages = log_messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) {
        return m.startsWith(QStringLiteral("Start-up failed: Sign-in failed: "));
    })) << messages.join('\n').toStdString();
}

// A damaged JSON text in one stored column: the program opens with the rest, or tells why it
// cannot, but never ends without a word.
struct DamagedColumn {
    const char* name;
    // Has no WHERE clause, so it damages the column in every row of its table.
    const char* update;
};

void PrintTo(const DamagedColumn& c, std::ostream* os) { *os << c.name; }

class StartupDamagedJsonTest : public StartupTest, public ::testing::WithParamInterface<DamagedColumn> {};

TEST_P(StartupDamagedJsonTest, OpensOrShowsABoxNeverASilentExit) {
    // Puts a row into each table that the cases damage; on an empty table the update would change
    // nothing and the test would prove nothing.
    seed_set_up([](db::Session& s) {
        models::EquipmentCategory category;
        category.name = QStringLiteral("Tabanca");
        s.add(category);
        models::Equipment item;
        item.barcode = QStringLiteral("TBN-0001");
        // Relies on add() having filled in the id, so the category must be stored before the item,
        // and the item before the audit entry that names it.
        item.category_id = category.id;
        item.seri_no = QStringLiteral("SN-1");
        s.add(item);
        models::Personnel person;
        person.sicil_no = QStringLiteral("1001");
        person.ad = QStringLiteral("Zeynep");
        person.soyad = QStringLiteral("Kaya");
        s.add(person);
        models::AuditLog entry;
        entry.action = QStringLiteral("UPDATE");
        entry.table_name = QStringLiteral("equipment");
        entry.record_id = item.id;
        s.add(entry);
    });
    {
        // Goes around the models with plain SQL to put broken JSON into the column. The scope
        // closes the connection before the start.
        SQLite::Database db(db_path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec(GetParam().update);
    }
    bool opened = false;
    testing::when_shown<ui::LoginDialog>([&](ui::LoginDialog* dialog) {
        testing::when_shown<ui::MainWindow>([&](ui::MainWindow*) {
            opened = true;
            QCoreApplication::exit(0);
        });
        sign_in(dialog, QStringLiteral("admin"), QStringLiteral("Gizli123"));
    });
    const int code = run();
    // Both outcomes are accepted. Opening must end with 0, since the callback asked for it; the
    // checks below apply when the main window did not appear.
    if (opened) {
        EXPECT_EQ(code, 0);
        return;
    }
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(prompts.boxes().empty()) << "a silent exit";
    // The last box is the one that explains the end of the run.
    EXPECT_EQ(prompts.asked().back().kind, ui::prompts::Kind::Critical);
    EXPECT_EQ(prompts.boxes().back(),
              QStringLiteral("Başlatma Hatası|Ana pencere açılamadı:\nVeritabanında saklanan bir JSON metni bozuk."));
}

// Each text breaks the JSON in some way: cut off inside an array or an object, or a bare word that
// is no JSON value.
INSTANTIATE_TEST_SUITE_P(
    Columns, StartupDamagedJsonTest,
    ::testing::Values(DamagedColumn{"category_schema", "UPDATE equipment_categories SET dynamic_schema = '{\"fields\": [bozuk'"},
                      DamagedColumn{"item_fields", "UPDATE equipment SET dynamic_fields = '{bozuk'"},
                      DamagedColumn{"personnel_fields", "UPDATE personnel SET dynamic_fields = '[1, '"},
                      DamagedColumn{"audit_old_value", "UPDATE audit_log SET old_value = '{\"a\": '"},
                      DamagedColumn{"audit_new_value", "UPDATE audit_log SET new_value = 'bozuk'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The style sheet is made for Fusion: whatever style the platform would choose, the program takes it.
TEST_F(StartupTest, TheProgramIsDrawnWithFusionWhateverThePlatformsOwnStyle) {
    // Chooses another style first, so that finding Fusion afterwards is the program's doing and
    // not the platform's default.
    QApplication::setStyle(QStringLiteral("Windows"));
    // Proves that the switch took effect; otherwise the test could pass without testing anything.
    ASSERT_EQ(QApplication::style()->name(), QStringLiteral("windows"));
    testing::when_shown<ui::SetupWizard>(
        [](ui::SetupWizard* wizard) { testing::click(wizard->button(QWizard::CancelButton)); });
    EXPECT_EQ(run(), 0);
    // While a style sheet is set, Qt wraps the application's style in one of its own, which would
    // hide the type looked for below.
    qApp->setStyleSheet(QString());  // the style under the style sheet
    EXPECT_TRUE(ui::is_program_style(QApplication::style()));
    auto* program_style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(program_style, nullptr);
    // The program's style is a proxy with changes of its own, so Fusion is found one level down,
    // as its base.
    EXPECT_EQ(program_style->baseStyle()->name(), QStringLiteral("fusion"));
}

}  // namespace
}  // namespace varnolek
