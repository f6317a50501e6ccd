/*
 * Drives the backup tab of the settings page through clicks and checks what the user sees, what
 * lands on disk and whether the program restarts. A click starts work that ends later, so the busy
 * dialog is read straight after the click, wait_for_boxes(n) then waits for n recorded message
 * boxes, and files and table rows are looked at last. Answers to questions and file choosers are
 * queued on prompts before the click that needs them. Program starts and quits are recorded in
 * launches, which lets a test go on after a restore.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "varnolek/core/backup.h"
#include "varnolek/ui/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace varnolek::ui::pages {
namespace {

using testing::SettingsTest;

// Boxes are compared as the title, a bar and the text, the form in which prompts.boxes() returns
// them.
const QString RESTORE_QUESTION = QStringLiteral(
    "Geri Yükleme Onayı|Veritabanı bu yedekten geri yüklenecek.\n\nMevcut veriler kaybedilecek!\n\n"
    "Devam etmek istiyor musunuz?");
// The page's own wording, which announces the restart; the success text that BackupWorker emits
// asks the user to restart by hand.
const QString RESTORED = QStringLiteral(
    "Başarılı|Geri yükleme tamamlandı.\n\nDeğişikliklerin etkili olması için uygulama yeniden başlatılacak.");

// Reads the folder anew on each call and returns bare file names, so callers join them with the
// folder before comparing paths.
QStringList archives_in(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files);
}

// The busy dialog shown right now: its title and label, and whether it offers any button.
QString busy_dialog_state() {
    auto* dialog = testing::visible_top_level<QProgressDialog>();
    if (!dialog) return QStringLiteral("none");
    // A range of 0..0 makes QProgressDialog show activity without a percentage, and buttons:0
    // means that there is no way to cancel from inside the dialog.
    return QStringLiteral("%1|%2|%3..%4|%5|buttons:%6")
        .arg(dialog->windowTitle(), dialog->labelText())
        .arg(dialog->minimum())
        .arg(dialog->maximum())
        .arg(dialog->windowModality() == Qt::WindowModal ? "window-modal" : "other")
        .arg(dialog->findChildren<QPushButton*>().size());
}

// GoogleTest builds a new fixture object for each test, and the archive counts below rely on a
// backup folder that starts empty.
class BackupRestoreTest : public SettingsTest {
protected:
    db::models::User user = admin();
};

TEST_F(BackupRestoreTest, CreatingRunsBehindABusyDialogAndListsTheNewArchive) {
    auto page = make_page(user);
    page->show();
    auto* desc = member<QLineEdit>(page.get(), "_backup_desc");
    EXPECT_EQ(desc->placeholderText(), "Opsiyonel yedek açıklaması...");
    EXPECT_EQ(desc->maxLength(), 200);
    // The surrounding blanks test trimming: the table must later show the description without
    // them.
    testing::type_text(desc, QStringLiteral("  Ay sonu yedeği  "));
    testing::click(member<QPushButton>(page.get(), "_create_backup_btn"));
    // Has to be read before the test waits for the result, because the dialog is expected to be
    // gone once the result was handled.
    EXPECT_EQ(busy_dialog_state(), "Yedekleme|Yedek oluşturuluyor...|0..0|window-modal|buttons:0");

    ASSERT_TRUE(wait_for_boxes(1));
    const QStringList archives = archives_in(backup_dir());
    ASSERT_EQ(archives.size(), 1);
    const QString path = QDir(backup_dir()).filePath(archives[0]);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Yedek oluşturuldu:\n" + path});
    // Handles what is still queued when the box is recorded; only then is the dialog expected to
    // be gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(busy_dialog_state(), "none");
    EXPECT_TRUE(desc->text().isEmpty());
    // The list is loaded separately from the backup itself, so the rows may be counted only after
    // this wait.
    testing::wait_for_backup_list(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 3)->text(), "Ay sonu yedeği");
    EXPECT_EQ(table->item(0, 4)->text(), "✓ Geçerli");

    // Blanks only: the archive records an empty description.
    testing::type_text(desc, QStringLiteral("   "));
    testing::click(member<QPushButton>(page.get(), "_create_backup_btn"));
    // The boxes add up because prompts was not cleared: the first backup's box is still counted,
    // so the second result makes 2.
    ASSERT_TRUE(wait_for_boxes(2));
    testing::wait_for_backup_list(*page);
    // Two rows also show that the second archive did not replace the first.
    ASSERT_EQ(table->rowCount(), 2);
    core::BackupService service(config);
    // Skips the first archive by its path. The other must hold a description that is present but
    // empty, which differs from std::nullopt.
    for (const core::BackupInfo& info : service.list_backups())
        if (info.path != path) {
            EXPECT_EQ(info.description, std::optional<QString>(QString()));
        }
}

TEST_F(BackupRestoreTest, AFailedBackupKeepsTheDescriptionAndTheTable) {
    auto page = make_page(user);
    // The page is built while the database still exists. Connections are closed before the file is
    // removed, since an open file cannot be deleted on every platform, and the expected message
    // relies on reopen() not bringing the file back.
    database.engine().close_all();
    ASSERT_TRUE(QFile::remove(database.path()));
    database.engine().reopen();
    auto* desc = member<QLineEdit>(page.get(), "_backup_desc");
    testing::type_text(desc, QStringLiteral("deneme"));
    testing::click(member<QPushButton>(page.get(), "_create_backup_btn"));
    ASSERT_TRUE(wait_for_boxes(1));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Yedekleme başarısız: Veritabanı dosyası bulunamadı."});
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    // Unlike after a success, the typed text stays, so the user can try again without retyping it.
    EXPECT_EQ(desc->text(), "deneme");
    EXPECT_EQ(member<QTableWidget>(page.get(), "_backup_table")->rowCount(), 0);
}

TEST_F(BackupRestoreTest, ARestoreEndsInANewProgramAndClosesTheWindowWithoutQuestionOrBackup) {
    database.add_personnel(QStringLiteral("S-1"), QStringLiteral("Önce"));
    // With the backup on exit switched on, the single archive counted at the end shows that
    // closing after a restore skips it.
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    MainWindow window(config, database.session(), user);
    window.show();
    // The settings page sits at index 5 of the stack; the cast yields null for a page of another
    // type, which the next line catches.
    auto* page = qobject_cast<SettingsPage*>(window.findChild<QStackedWidget*>()->widget(5));
    ASSERT_NE(page, nullptr);

    testing::click(member<QPushButton>(page, "_create_backup_btn"));
    ASSERT_TRUE(wait_for_boxes(1));
    testing::wait_for_backup_list(*page);
    const QStringList archives = archives_in(backup_dir());
    ASSERT_EQ(archives.size(), 1);
    // Added after the archive was made, so this person must vanish if the restore really replaced
    // the data.
    database.add_personnel(QStringLiteral("S-2"), QStringLiteral("Sonra"));

    // Starts the count of boxes again, so the later wait for 2 means the question and the result.
    prompts.clear();
    auto* table = member<QTableWidget>(page, "_backup_table");
    table->selectRow(0);
    auto* restore = member<QPushButton>(page, "_restore_btn");
    ASSERT_TRUE(restore->isEnabled());
    prompts.next_button(QMessageBox::Yes);
    testing::click(restore);
    EXPECT_EQ(busy_dialog_state(), "Geri Yükleme|Geri yükleniyor...|0..0|window-modal|buttons:0");
    // The question has been asked by the time the click returns, so no wait is needed here; only
    // the restore itself runs on.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, prompts::Kind::Warning);
    // With No as the default, pressing Enter by habit does not overwrite the data.
    EXPECT_EQ(prompts.asked()[0].default_button, QMessageBox::No);

    ASSERT_TRUE(wait_for_boxes(2));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({RESTORE_QUESTION, RESTORED}));
    ASSERT_EQ(launches.starts.size(), 1u);
    EXPECT_EQ(launches.starts[0].first, QCoreApplication::applicationFilePath());
    // The first argument is the program path, which is passed separately, so it is dropped to keep
    // the new process from getting it twice.
    EXPECT_EQ(launches.starts[0].second, QCoreApplication::arguments().mid(1));
    // The new program knows it is the restart, which alone may wait for this one to let go.
    EXPECT_EQ(launches.environments[0], QStringList{QStringLiteral("VARNOLEK_RESTARTED_AFTER_RESTORE=1")});
    EXPECT_EQ(launches.quits, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(archives_in(backup_dir()).size(), 1) << "no automatic backup of the restored database";

    // The new process would open the restored database: the person added after the backup is gone.
    EXPECT_TRUE(database.engine().is_closed());
    // A successful restore leaves the engine closed, so the test has to open it again before it
    // can query the restored file.
    database.engine().reopen();
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 1);
    EXPECT_EQ(database.raw_text("SELECT ad FROM personnel"), std::optional<QString>(QStringLiteral("Önce")));
    // A restore also leaves one file of this name in the data folder, which archives_in does not
    // match.
    EXPECT_EQ(QDir(config.data_dir).entryList({QStringLiteral("varnolek_pre_restore_*.db")}, QDir::Files).size(), 1);
}

TEST_F(BackupRestoreTest, WhenTheNewProgramCannotStartTheUserIsToldAndTheProgramStillEnds) {
    launches.start_succeeds = false;
    // Made through the service instead of the button, so no box is recorded and the archive exists
    // before the page loads its list.
    core::BackupService(config).create_backup();
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    member<QTableWidget>(page.get(), "_backup_table")->selectRow(0);
    prompts.next_button(QMessageBox::Yes);
    testing::click(member<QPushButton>(page.get(), "_restore_btn"));
    // The question and the restore's result come first, and the failed launch adds the third box
    // at index 2.
    ASSERT_TRUE(wait_for_boxes(3));
    EXPECT_EQ(prompts.boxes()[2], "Hata|Uygulama yeniden başlatılamadı. Lütfen uygulamayı yeniden açın.");
    EXPECT_EQ(launches.quits, 1);
}

TEST_F(BackupRestoreTest, AFailedRestoreReportsTheSentenceAndTheDatabaseStaysInUse) {
    // Has the right extension but no zip content, so the refusal must come from reading the file,
    // not from its name.
    const QString not_zip = config.data_dir + QStringLiteral("/eski.zip");
    QFile file(not_zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no archive");
    file.close();
    const QString gone = core::BackupService(config).create_backup();
    // Missing from the archive, so a count of 1 at the end proves that neither attempt replaced
    // the database.
    database.add_personnel(QStringLiteral("S-1"));
    auto page = make_page(user);
    testing::open_backup_tab(*page);

    // From a file anywhere on disk, chosen with "Tüm Dosyalar (*)".
    prompts.next_file(not_zip);
    prompts.next_button(QMessageBox::Yes);
    testing::click(member<QPushButton>(page.get(), "_restore_file_btn"));
    // asked() records file choosers as well, while boxes() leaves them out: the chooser is entry 0
    // here, yet the boxes below are only the question and the error.
    const prompts::Prompt chooser = prompts.asked().at(0);
    EXPECT_EQ(chooser.kind, prompts::Kind::OpenFile);
    EXPECT_EQ(chooser.title, "Yedek Dosyası Seç");
    EXPECT_EQ(chooser.directory, backup_dir());
    EXPECT_EQ(chooser.filter, "Yedek Dosyaları (*.zip);;Tüm Dosyalar (*)");
    ASSERT_TRUE(wait_for_boxes(2));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({RESTORE_QUESTION, "Hata|Geçersiz yedek dosyası formatı."}));
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);

    // From the list, an archive deleted outside the program since the list was loaded.
    prompts.clear();
    // Only the disk changes: the loaded table keeps its row, so the row can still be selected and
    // restored.
    ASSERT_TRUE(QFile::remove(gone));
    member<QTableWidget>(page.get(), "_backup_table")->selectRow(0);
    prompts.next_button(QMessageBox::Yes);
    testing::click(member<QPushButton>(page.get(), "_restore_btn"));
    ASSERT_TRUE(wait_for_boxes(2));
    EXPECT_EQ(prompts.boxes()[1], "Hata|Yedek dosyası bulunamadı.");

    // After a failure the program carries on, so nothing may be launched or quit and the engine
    // must be open for further work.
    EXPECT_TRUE(launches.starts.empty());
    EXPECT_EQ(launches.quits, 0);
    EXPECT_FALSE(database.engine().is_closed());
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 1);
    EXPECT_EQ(member<QTableWidget>(page.get(), "_backup_table")->rowCount(), 1) << "the list is not reloaded";
}

TEST_F(BackupRestoreTest, NoAnswerNoChoiceAndNoSelectionStartNothing) {
    core::BackupService(config).create_backup();
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");

    table->selectRow(0);
    prompts.next_button(QMessageBox::No);
    testing::click(member<QPushButton>(page.get(), "_restore_btn"));
    prompts.next_button(QMessageBox::NoButton);  // closed without an answer
    testing::click(member<QPushButton>(page.get(), "_restore_btn"));
    // Closing the question counts as a refusal: each click asked once and no result box followed.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({RESTORE_QUESTION, RESTORE_QUESTION}));

    prompts.clear();
    testing::click(member<QPushButton>(page.get(), "_restore_file_btn"));  // cancelled: no file
    // The chooser is the only prompt, so a cancelled choice never reaches the restore question.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::OpenFile);

    table->clearSelection();
    auto* restore = member<QPushButton>(page.get(), "_restore_btn");
    // Enabled by hand so that the click reaches the handler without a selected row. The count
    // stays at the chooser's 1, so the handler itself must check the selection.
    restore->setEnabled(true);
    testing::click(restore);
    EXPECT_EQ(prompts.asked().size(), 1u);

    // Gives an operation started by mistake the chance to show itself before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(busy_dialog_state(), "none");
    EXPECT_FALSE(database.engine().is_closed());
    EXPECT_TRUE(launches.starts.empty());
}

TEST_F(BackupRestoreTest, AClosedBusyDialogComesBackInsteadOfASecondOperation) {
    auto page = make_page(user);
    page->show();
    testing::click(member<QPushButton>(page.get(), "_create_backup_btn"));
    auto* busy = testing::visible_top_level<QProgressDialog>();
    ASSERT_NE(busy, nullptr);
    busy->close();  // its frame's close button or Escape
    testing::click(member<QPushButton>(page.get(), "_create_backup_btn"));
    // The same pointer proves that the running operation's dialog was shown again and no second
    // one was built.
    EXPECT_EQ(testing::visible_top_level<QProgressDialog>(), busy);
    ASSERT_TRUE(wait_for_boxes(1));
    QCoreApplication::processEvents();
    // Closing the dialog does not stop the backup, and the second click adds none: one archive and
    // one box in total.
    EXPECT_EQ(archives_in(backup_dir()).size(), 1);
    EXPECT_EQ(prompts.boxes().size(), 1u);
}

}  // namespace
}  // namespace varnolek::ui::pages
