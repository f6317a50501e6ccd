/*
 * Runs BackupWorker without a page and checks the exact order of its signals, the thread they come
 * from and the state they leave on disk. run_worker connects to both signals, starts the thread
 * and waits for its end, so each test compares a complete list of events. Tests that expect a
 * restore to run close the engine first and reopen it before they query the database or go on.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "varnolek/core/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnolek::ui::pages {
namespace {

using testing::SettingsTest;

// Every emission of a worker's two signals, in order, as "progress|text" or "finished|ok|text".
struct Emissions {
    QStringList events;
    // One entry for each event, at the same index, true if the signal was emitted on a thread
    // other than the caller's.
    std::vector<bool> threads_off_gui;
};

Emissions run_worker(BackupWorker& worker) {
    Emissions run;
    QThread* gui = QThread::currentThread();
    // Direct connections: recorded on the worker's own thread, read after it has ended.
    QObject::connect(
        &worker, &BackupWorker::progress, &worker,
        [&](const QString& text) {
            // The default connection type would queue this call to the thread the worker object
            // lives in. That thread is blocked in wait() below, so the list would come back empty.
            run.events << QStringLiteral("progress|") + text;
            run.threads_off_gui.push_back(QThread::currentThread() != gui);
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &BackupWorker::finished, &worker,
        [&](bool ok, const QString& text) {
            run.events << QStringLiteral("finished|%1|").arg(ok ? "true" : "false") + text;
            run.threads_off_gui.push_back(QThread::currentThread() != gui);
        },
        Qt::DirectConnection);
    worker.start();
    // Once wait() returns true the thread has ended, so the lists it filled without a lock can be
    // read. The lambdas refer to this function's local result, so a worker must not be started
    // again after the return.
    EXPECT_TRUE(worker.wait(60000));
    return run;
}

class BackupWorkerTest : public SettingsTest {
protected:
    // Initialised after the base class, whose config it needs.
    core::BackupService service{config};
};

TEST_F(BackupWorkerTest, CreateReportsTheNewArchiveOnTheWorkerThread) {
    database.add_personnel(QStringLiteral("S-1"));
    // Path, description and engine are left out; a backup needs none of them, and the archive then
    // records an empty description, as checked at the end.
    BackupWorker worker(service, QStringLiteral("create"));
    const Emissions run = run_worker(worker);
    const QStringList archives = QDir(backup_dir()).entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const QString path = QDir(backup_dir()).filePath(archives[0]);
    EXPECT_EQ(run.events, QStringList({"progress|Yedek oluşturuluyor...", "finished|true|Yedek oluşturuldu:\n" + path}));
    EXPECT_EQ(run.threads_off_gui, std::vector<bool>({true, true}));
    const core::BackupInfo info = service.verify_backup(path);
    EXPECT_EQ(info.description, std::optional<QString>(QString()));
}

TEST_F(BackupWorkerTest, FailuresArriveAsOneFinishedWithTheSentence) {
    struct Case {
        const char* name;
        QString operation;
        // Empty for operations that need no archive; here each case names one.
        std::optional<QString> path;
        bool with_engine;
        QString message;  // a message ending in "..." is compared by its beginning
    };
    const QString missing = backup_dir() + QStringLiteral("/varnolek_backup_20200101_000000.zip");
    const QString not_zip = config.data_dir + QStringLiteral("/notes.zip");
    QFile file(not_zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    // The case without an engine reuses the file that is not a zip but expects another message, so
    // the missing engine must be reported ahead of the bad format.
    const Case cases[] = {
        {"missing archive", QStringLiteral("restore"), missing, true, QStringLiteral("Yedek dosyası bulunamadı.")},
        {"not a zip", QStringLiteral("restore"), not_zip, true, QStringLiteral("Geçersiz yedek dosyası formatı.")},
        {"no engine", QStringLiteral("restore"), not_zip, false,
         QStringLiteral("Beklenmeyen hata: ...")},
    };
    database.engine().close_all();
    for (const Case& c : cases) {
        BackupWorker worker(service, c.operation, c.path, QString(), c.with_engine ? &database.engine() : nullptr);
        const Emissions run = run_worker(worker);
        // Stops before events[1] is read if the worker sent fewer than two events; more than two
        // would mean a repeated finish.
        ASSERT_EQ(run.events.size(), 2) << c.name;
        EXPECT_EQ(run.events[0], "progress|Yedek geri yükleniyor...") << c.name;
        // The end of this message is not fixed. chopped(3) removes the dots, so only
        // "finished|false|Beklenmeyen hata: " has to match.
        if (c.message.endsWith(QLatin1String("...")))
            EXPECT_TRUE(run.events[1].startsWith("finished|false|" + c.message.chopped(3))) << run.events[1].toStdString();
        else
            EXPECT_EQ(run.events[1], "finished|false|" + c.message) << c.name;
    }
    database.engine().reopen();

    // The database file is gone: the backup fails and leaves no archive.
    database.engine().close_all();
    // The connections were closed just before, as an open database file may refuse deletion.
    ASSERT_TRUE(QFile::remove(database.path()));
    BackupWorker create(service, QStringLiteral("create"), std::nullopt, QStringLiteral("açıklama"));
    const Emissions run = run_worker(create);
    EXPECT_EQ(run.events, QStringList({"progress|Yedek oluşturuluyor...",
                                       "finished|false|Yedekleme başarısız: Veritabanı dosyası bulunamadı."}));
    // Any zip counts here, whatever its name, so a half-written archive would be noticed too.
    EXPECT_TRUE(QDir(backup_dir()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

TEST_F(BackupWorkerTest, RestorePutsTheArchiveBack) {
    const QString path = service.create_backup(QStringLiteral("önce"));
    // The archive holds no personnel, so the count must fall from 1 back to 0.
    database.add_personnel(QStringLiteral("S-2"));
    // The restore replaces the database file, so no connection may still hold the old one.
    database.engine().close_all();
    BackupWorker worker(service, QStringLiteral("restore"), path, QString(), &database.engine());
    const Emissions run = run_worker(worker);
    EXPECT_EQ(run.events, QStringList({"progress|Yedek geri yükleniyor...",
                                       "finished|true|Geri yükleme tamamlandı.\n\n"
                                       "Değişikliklerin etkili olması için uygulamayı yeniden başlatın."}));
    database.engine().reopen();
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 0);
}

TEST_F(BackupWorkerTest, AnUnknownOperationRunsNothingAndSaysNothing) {
    // Names must match exactly: a capital letter or a trailing blank is enough to make the
    // operation unknown.
    for (const char* operation : {"Create", "create ", "Restore", "", "delete"}) {
        // No such archive exists, so a name wrongly taken for a restore would give a failed finish
        // instead of silence.
        BackupWorker worker(service, QString::fromLatin1(operation), backup_dir() + QStringLiteral("/x.zip"),
                            QStringLiteral("d"), &database.engine());
        const Emissions run = run_worker(worker);
        EXPECT_TRUE(run.events.isEmpty()) << '"' << operation << '"';
    }
    EXPECT_TRUE(QDir(backup_dir()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(database.engine().is_closed());
}

}  // namespace
}  // namespace varnolek::ui::pages
