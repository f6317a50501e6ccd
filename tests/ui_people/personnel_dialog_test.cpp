/*
 * Drives the personnel form as a user would, with typed text, clicks and queued prompt answers,
 * and then checks what reached the database, the audit log and the photos folder. Widgets are
 * looked up by member name, so renaming one in the dialog breaks these tests. A file answer has to
 * be queued before the click that opens the file prompt. Stored values are read back from the
 * database rather than from the form. Photo tests mostly use pictures of different proportions, so
 * the size of the preview tells which file was read.
 */
#include "varnolek/ui/dialogs/personnel_dialog.h"

#include "tests/ui_people/people_fixture.h"
#include "varnolek/config.h"
#include "varnolek/core/backup.h"
#include "varnolek/db/engine.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/ui/file_saving.h"

#include <QFile>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using namespace db::models;
using testing::find_member;

QLineEdit* input(const PersonnelDialog& d, const char* member) { return find_member<QLineEdit>(&d, member); }
QPushButton* button(const PersonnelDialog& d, const char* member) { return find_member<QPushButton>(&d, member); }
QLabel* photo(const PersonnelDialog& d) { return find_member<QLabel>(&d, "_photo_label"); }

// The order is the contract with fill(), which pairs texts with inputs by index: service number,
// first name, surname, rank, unit, phone, e-mail. Reordering this array silently shifts the values
// in the tests that call fill().
const char* const INPUTS[] = {"_sicil_input",   "_ad_input",      "_soyad_input", "_rutbe_input",
                              "_birim_input",   "_telefon_input", "_email_input"};

// Adds shortcuts to the shared screen fixture, which supplies the database, the signed-in admin
// and the prompts used below.
class PersonnelDialogTest : public testing::PeopleTest {
protected:
    // Reads the row afresh from the database, so a check sees what was saved and not what a dialog
    // still holds.
    std::optional<Personnel> stored(std::int64_t id) {
        return database.session().get_session([&](db::Session& s) { return s.get<Personnel>(id); });
    }
    // Counts only entries about the personnel table, so log rows that concern other tables cannot
    // disturb the numbers.
    std::int64_t audit_count(const char* action) {
        return database.raw_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'personnel' AND action = ?",
                                QString::fromLatin1(action));
    }
    // A picture of w×h, in the format its name says, in `folder` (by default the data folder).
    QString write_png(const QString& name, int w = 200, int h = 100, const QString& folder = QString()) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.isEmpty() ? database.data_dir().file(name) : QDir(folder).filePath(name);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // compile only in void functions. When saving fails, the test is marked as failed but
        // still gets the path.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Picks `picture` for the stored person in the dialog and saves.
    void pick_and_save(std::int64_t person_id, const QString& picture) {
        // With an id the dialog opens in edit mode, so the save updates the existing row and the
        // required names are already filled in.
        PersonnelDialog d(database.session(), admin, person_id);
        prompts.next_file(picture);
        testing::click(button(d, "_photo_btn"));
        testing::click(button(d, "_save_btn"));
        // A failed ASSERT leaves only this helper, not the test that called it. The caller goes on
        // and has to check the stored result itself.
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    // A list shorter than INPUTS leaves the remaining inputs untouched; {"S5", "Ali", "Yılmaz"}
    // fills just the three required ones. A list longer than seven texts would read past the end
    // of INPUTS.
    void fill(PersonnelDialog& d, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) testing::type_text(input(d, INPUTS[i]), texts[i]);
    }
};

TEST_F(PersonnelDialogTest, ModesDecideTitleButtonsAndWhatCanBeTyped) {
    const auto person = database.add_personnel("S1");
    struct Case {
        std::optional<std::int64_t> id;
        bool readonly;
        QString title, cancel;
        bool editable, buttons_shown, note, loaded;
    };
    // The second row pins that id 0 means a new person, exactly like no id at all. The last two
    // rows open the same stored person and differ only in the read-only flag.
    const Case cases[] = {
        {std::nullopt, false, "Yeni Personel", "İptal", true, true, true, false},
        {0, false, "Yeni Personel", "İptal", true, true, true, false},
        {person.id, false, "Personel Düzenle", "İptal", true, true, true, true},
        {person.id, true, "Personel Detayları", "Kapat", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.id ? " id " + std::to_string(*c.id) : " no id"));
        PersonnelDialog d(database.session(), admin, c.id, c.readonly);
        EXPECT_EQ(d.windowTitle(), c.title);
        EXPECT_EQ(d.minimumSize(), QSize(500, 550));
        EXPECT_EQ(button(d, "_cancel_btn")->text(), c.cancel);
        // isHidden() is asked because the dialog is never shown here: isVisible() would be false
        // for all three buttons, whatever the mode.
        for (const char* b : {"_save_btn", "_photo_btn", "_photo_clear_btn"})
            EXPECT_EQ(button(d, b)->isHidden(), !c.buttons_shown) << b;
        // The hint is looked up by its object name and is expected to be absent in view mode, not
        // merely hidden.
        EXPECT_EQ(find_member<QLabel>(&d, "note") != nullptr, c.note);
        EXPECT_EQ(photo(d)->text(), "Fotoğraf\nYok");
        EXPECT_EQ(photo(d)->size(), QSize(100, 120));
        // In view mode every input is read-only; in edit mode only the locked service number.
        EXPECT_EQ(input(d, "_ad_input")->isReadOnly(), !c.editable);
        EXPECT_EQ(input(d, "_sicil_input")->isReadOnly(), !c.editable || c.loaded);
        EXPECT_EQ(input(d, "_sicil_input")->text(), c.loaded ? "S1" : "");
        // The grey background marks the locked service number in edit mode only. In view mode the
        // field is read-only too but keeps the plain look.
        EXPECT_EQ(input(d, "_sicil_input")->styleSheet(),
                  c.loaded && !c.readonly ? "background-color: #ecf0f1;" : "");
    }
}

TEST_F(PersonnelDialogTest, InputsStopAtTheirColumnWidths) {
    PersonnelDialog d(database.session(), admin);
    const std::pair<const char*, int> limits[] = {{"_sicil_input", 50}, {"_ad_input", 50},    {"_soyad_input", 50},
                                                  {"_rutbe_input", 50}, {"_birim_input", 100}, {"_telefon_input", 20},
                                                  {"_email_input", 100}};
    // Types one character more than fits, for example 21 for the phone, and expects exactly 20 to
    // remain. The cut happens while typing, before any save.
    for (const auto& [member, limit] : limits) {
        testing::type_text(input(d, member), QString(limit + 1, QLatin1Char('x')));
        EXPECT_EQ(input(d, member)->text().size(), limit) << member;
    }
}

TEST_F(PersonnelDialogTest, RequiredFieldsAreCheckedInOrderWithTheFocusOnTheFirstMissing) {
    struct Case {
        QString sicil, ad, soyad, message;
        const char* focus;
    };
    // Rows one and five leave more than one field blank yet expect a single message, which pins
    // the order service number, first name, surname. Blank covers spaces, a tab and invisible
    // characters as well as empty text.
    const Case cases[] = {
        {"", "", "", "Sicil no zorunludur.", "_sicil_input"},
        {"  ", "Ali", "Yılmaz", "Sicil no zorunludur.", "_sicil_input"},
        {"​‎", "Ali", "Yılmaz", "Sicil no zorunludur.", "_sicil_input"},  // only invisible characters
        {"S9", "⁠ ", "Yılmaz", "Ad zorunludur.", "_ad_input"},
        {"S9", " ", "", "Ad zorunludur.", "_ad_input"},
        {"S9", "Ali", "\t", "Soyad zorunludur.", "_soyad_input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The prompts are collected over the whole test, so without this the second case would
        // also see the box of the first.
        prompts.clear();
        PersonnelDialog d(database.session(), admin);
        fill(d, {c.sicil, c.ad, c.soyad});
        // The dialog is shown so that isVisible() below can tell a form that stayed open from one
        // that closed.
        d.show();
        testing::click(button(d, "_save_btn"));
        EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Uyarı|" + c.message});
        EXPECT_EQ(d.focusWidget(), input(d, c.focus));
        EXPECT_TRUE(d.isVisible());
    }
    // One count after the loop covers all the cases: none of the refused saves left a row behind.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 0);
}

TEST_F(PersonnelDialogTest, NewPersonIsStoredNormalisedWithOneCreateEntry) {
    PersonnelDialog d(database.session(), admin);
    // Each text exercises one rule: the service number is trimmed and put in capitals, names and
    // unit are trimmed, the blank rank and empty phone become null, and the e-mail is trimmed and
    // put in lower case.
    fill(d, {"  a123 ", " Ali ", " Yılmaz ", "   ", " 3. Tabur ", "", " Ali.Yilmaz@KURUM.gov.tr "});
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.asked().empty());

    // Without a WHERE clause this relies on the new person being the only row in the table.
    const std::int64_t id = database.raw_int("SELECT id FROM personnel");
    const auto p = stored(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sicil_no, "A123");
    EXPECT_EQ(p->ad, "Ali");
    EXPECT_EQ(p->soyad, "Yılmaz");
    EXPECT_EQ(p->rutbe, std::nullopt);
    EXPECT_EQ(p->birim, QString("3. Tabur"));
    EXPECT_EQ(p->telefon, std::nullopt);
    EXPECT_EQ(p->email, QString("ali.yilmaz@kurum.gov.tr"));
    EXPECT_EQ(p->photo_path, std::nullopt);
    EXPECT_TRUE(p->is_active);
    EXPECT_EQ(audit_count(AuditAction::CREATE), 1);
    EXPECT_EQ(database.raw_int("SELECT user_id FROM audit_log"), admin.id);
}

TEST_F(PersonnelDialogTest, DuplicateServiceNumberIsRefusedAndTheFormStaysAsTyped) {
    database.add_personnel("A123");
    PersonnelDialog d(database.session(), admin);
    // The service number differs from the stored one in case and spaces, so it collides only after
    // being normalised to A123. The message quotes it trimmed but in the typed case, while the
    // input keeps even the spaces.
    fill(d, {" a123 ", "Veli", "Kaya"});
    d.show();
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Uyarı|Bu sicil numarası zaten kayıtlı: a123"});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(input(d, "_sicil_input")->text(), " a123 ");
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 1);
}

TEST_F(PersonnelDialogTest, AStorageFailureIsReportedRolledBackAndTheDialogStaysOpen) {
    // A save also writes an audit entry, so dropping that table makes it fail. The final count of
    // zero shows that the person is not kept when the entry cannot be written: both stand or fall
    // together.
    database.session().get_session([](db::Session& s) { s.db().exec("DROP TABLE audit_log"); });
    PersonnelDialog d(database.session(), admin);
    fill(d, {"S5", "Ali", "Yılmaz"});
    d.show();
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);
    EXPECT_EQ(prompts.last().title, "Hata");
    EXPECT_TRUE(prompts.last().text.startsWith("Kayıt başarısız:\n")) << prompts.last().text.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 0);
}

TEST_F(PersonnelDialogTest, EditStoresValuesAsSentKeepsTheServiceNumberAndAuditsOnlyChanges) {
    auto person = database.add_personnel("S1", "Ali", "Yılmaz", QStringLiteral("Uzman Çavuş"));
    {
        // The inner scope closes the first dialog before the second one further down loads the
        // saved values.
        PersonnelDialog d(database.session(), admin, person.id);
        EXPECT_EQ(input(d, "_rutbe_input")->text(), "Uzman Çavuş");
        EXPECT_EQ(input(d, "_email_input")->text(), "");
        // The locked input cannot be typed into; even a text set by code is never sent.
        input(d, "_sicil_input")->setText("CHANGED");
        // In edit mode the e-mail is only trimmed and keeps its capitals, unlike that of a new
        // person, which is stored in lower case. The rank is overwritten with blanks and has to
        // come out as null.
        testing::type_text(input(d, "_email_input"), " Ali@Kurum.GOV.tr");
        testing::type_text(input(d, "_rutbe_input"), "  ");
        testing::click(button(d, "_save_btn"));
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    const auto p = stored(person.id);
    EXPECT_EQ(p->sicil_no, "S1");
    EXPECT_EQ(p->email, QString("Ali@Kurum.GOV.tr"));
    EXPECT_EQ(p->rutbe, std::nullopt);
    EXPECT_EQ(audit_count(AuditAction::UPDATE), 1);
    // The entry lists just the two changed fields. The service number set by code above is missing
    // from it, which shows that it was never part of the update.
    EXPECT_EQ(database.raw_text("SELECT new_value FROM audit_log WHERE action = 'UPDATE'"),
              QString(R"({"rutbe": null, "email": "Ali@Kurum.GOV.tr"})"));

    // Saving again without a change writes nothing, yet closes accepted.
    PersonnelDialog again(database.session(), admin, person.id);
    testing::click(button(again, "_save_btn"));
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(audit_count(AuditAction::UPDATE), 1);
}

TEST_F(PersonnelDialogTest, MissingPersonIsReportedAndTheDialogEndsWithoutShowing) {
    PersonnelDialog d(database.session(), admin, 4242);
    // The box is already there before exec() is called, so the constructor does the loading and
    // reports the failure.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Personel bulunamadı."});
    // exec() has to return at once. If it opened the form, its modal loop would wait for a user
    // and the test would hang.
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
    // The lock belongs to a loaded record, so a failed load leaves the service number open for
    // typing.
    EXPECT_FALSE(input(d, "_sicil_input")->isReadOnly());
}

TEST_F(PersonnelDialogTest, PersonRemovedBeforeTheSaveIsNotRecreated) {
    const auto person = database.add_personnel("S1");
    PersonnelDialog d(database.session(), admin, person.id);
    // The row is deleted after the dialog has loaded it, so the form still holds a full set of
    // values when Save is clicked.
    database.session().get_session([&](db::Session& s) { s.remove(person); });
    testing::type_text(input(d, "_ad_input"), "Yeni");
    testing::click(button(d, "_save_btn"));
    // The save closes the form as accepted and without a message although there is no row left to
    // update. The count below is what proves that no new person was inserted.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 0);
}

// An unreadable file gives an empty array, so two missing files would compare as equal. Make sure
// that one side exists or was read earlier when comparing.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(PersonnelDialogTest, ChosenPhotoIsPreviewedAndStoredAsACopyInThePhotosFolder) {
    QTemporaryDir pictures;  // the user's own folder, which no backup takes along
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString picture = pictures.filePath(QStringLiteral("kamera.png"));
    ASSERT_TRUE(image.save(picture));
    PersonnelDialog d(database.session(), admin);
    fill(d, {"s7", "Ali", "Yılmaz"});
    // The queued answer serves one file prompt. The second click on the photo button further down
    // finds none and so acts as a cancelled choice.
    prompts.next_file(picture);
    testing::click(button(d, "_photo_btn"));
    const auto& asked = prompts.last();
    EXPECT_EQ(asked.kind, ui::prompts::Kind::OpenFile);
    EXPECT_EQ(asked.title, "Fotoğraf Seç");
    EXPECT_EQ(asked.directory, start_folder()) << "Documents or the home folder, not the working folder";
    EXPECT_EQ(asked.filter, "Resim Dosyaları (*.png *.jpg *.jpeg);;Tüm Dosyalar (*)");
    EXPECT_EQ(photo(d)->text(), "");
    // The preview fits the picture into 96×116 inside the 100×120 label and keeps its proportions:
    // 200×100 is scaled by 0.48 to 96×48.
    EXPECT_EQ(photo(d)->pixmap().size(), QSize(96, 48));

    // Cancelling a second choice keeps the first.
    testing::click(button(d, "_photo_btn"));
    EXPECT_EQ(photo(d)->pixmap().size(), QSize(96, 48));
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The copy is named after the normalised service number with the suffix of the picked file, so
    // the typed "s7" and kamera.png give S7.png.
    const QString copy = QDir(services::default_photos_dir()).filePath(QStringLiteral("S7.png"));
    EXPECT_EQ(database.raw_text("SELECT photo_path FROM personnel"), copy);
    EXPECT_EQ(file_bytes(copy), file_bytes(picture));
    EXPECT_TRUE(QFile::exists(picture));
}

// The photos folder is what a backup carries to another PC: a photo picked while editing is in
// the archive and back after a restore, although the file the user picked is gone.
TEST_F(PersonnelDialogTest, APhotoPickedWhileEditingTravelsWithTheBackupAndARestore) {
    QTemporaryDir pictures;
    const QString picture = write_png("vesikalik.jpg", 60, 120, pictures.path());
    // Read now, because the picked file is deleted before the comparison at the end.
    const QByteArray picked_bytes = file_bytes(picture);
    const auto person = database.add_personnel("P-12");
    pick_and_save(person.id, picture);
    const QString copy = QDir(services::default_photos_dir()).filePath(QStringLiteral("P-12.jpg"));
    ASSERT_EQ(stored(person.id)->photo_path, copy);

    core::BackupService backups(load_config());
    const QString archive = backups.create_backup();
    // With both the picked file and the photos folder removed, the archive is the only place the
    // picture can come back from.
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_TRUE(QDir(services::default_photos_dir()).removeRecursively());
    // The order matters: connections are closed before the restore and opened again after it,
    // since the dialog below queries the restored data.
    database.engine().close_all();
    backups.restore_backup(archive, database.engine());
    database.engine().reopen();

    EXPECT_EQ(file_bytes(copy), picked_bytes);
    PersonnelDialog again(database.session(), admin, person.id);
    EXPECT_EQ(photo(again)->pixmap().size(), QSize(58, 116));
}

// A backup of data folder A restored into data folder B: the person shows B's photo, whether A
// is still there with another picture under that name or gone altogether.
TEST_F(PersonnelDialogTest, APhotoFollowsItsDataIntoAnotherDataFolder) {
    QTemporaryDir pictures;
    const QString picture = write_png("vesikalik.png", 60, 120, pictures.path());
    const auto person = database.add_personnel("P-12");
    pick_and_save(person.id, picture);
    // This path and the archive have to be made before the second database exists. After that,
    // default_photos_dir() and load_config() answer for folder B.
    const QString in_a = QDir(services::default_photos_dir()).filePath(QStringLiteral("P-12.png"));
    const QString archive = core::BackupService(load_config()).create_backup();

    testing::TestDatabase b;  // data folder B, where the environment now points
    b.engine().close_all();
    core::BackupService(load_config()).restore_backup(archive, b.engine());
    b.engine().reopen();
    const QString in_b = QDir(services::default_photos_dir()).filePath(QStringLiteral("P-12.png"));
    ASSERT_NE(in_a, in_b);
    // The path stored in A named A's photos folder; after the restore the same person's row names
    // B's.
    EXPECT_EQ(b.raw_text("SELECT photo_path FROM personnel WHERE id = ?", person.id), in_b);

    // A's file now has other proportions and would preview as 96×48. B's restored picture is
    // 60×120 and gives 58×116, so the size shows which one was read.
    QImage wide(200, 100, QImage::Format_RGB32);  // A's picture of that name is another one by now
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(in_a));
    // The kept case has to run first, because the second pass deletes A's photos folder for good.
    for (const bool a_kept : {true, false}) {
        SCOPED_TRACE(a_kept ? "A kept" : "A gone");
        if (!a_kept) {
            ASSERT_TRUE(QDir(QFileInfo(in_a).absolutePath()).removeRecursively());
        }
        PersonnelDialog d(b.session(), admin, person.id);
        EXPECT_EQ(photo(d)->pixmap().size(), QSize(58, 116));
    }
}

// Picking the stored copy itself again copies nothing and keeps the path.
TEST_F(PersonnelDialogTest, PickingTheStoredCopyAgainKeepsItAsItIs) {
    const auto person = database.add_personnel("S1");
    // QImage::save() does not create missing folders, so the photos folder has to exist before the
    // picture is written.
    QDir().mkpath(services::default_photos_dir());
    QImage image(40, 80, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QString copy = QDir(services::default_photos_dir()).filePath(QStringLiteral("S1.png"));
    ASSERT_TRUE(image.save(copy));
    auto stored_person = *stored(person.id);
    stored_person.photo_path = copy;
    database.session().get_session([&](db::Session& s) { s.update(stored_person); });

    PersonnelDialog d(database.session(), admin, person.id);
    prompts.next_file(copy);
    testing::click(button(d, "_photo_btn"));
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(stored(person.id)->photo_path, copy);
    // The file must still decode after the save, which rules out that copying it onto itself
    // emptied or removed it.
    EXPECT_FALSE(QImage(copy).isNull());
}

// A picture far larger than the preview is read at the preview's size, within Qt's allocation limit.
TEST_F(PersonnelDialogTest, APhotoLargerThanQtAllocatesAtOnceIsStillShown) {
    QImage image(2400, 1600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString picture = database.data_dir().file(QStringLiteral("buyuk.jpg"));
    ASSERT_TRUE(image.save(picture));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(4);  // MB: the full picture needs 15
    PersonnelDialog d(database.session(), admin);
    prompts.next_file(picture);
    testing::click(button(d, "_photo_btn"));
    // The limit is a static setting for the whole process, so it is put back straight after the
    // preview; otherwise later tests would run with 4 MB.
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(photo(d)->text(), "");
    // 2400×1600 scaled by 0.04 gives 96×64.
    EXPECT_EQ(photo(d)->pixmap().size(), QSize(96, 64));
}

TEST_F(PersonnelDialogTest, RemovingThePhotoClearsThePathOnSaveAndLeavesTheFile) {
    const QString picture = write_png("foto.png", 60, 120);
    auto person = database.add_personnel("S1");
    person.photo_path = picture;
    database.session().get_session([&](db::Session& s) { s.update(person); });

    PersonnelDialog d(database.session(), admin, person.id);
    EXPECT_EQ(photo(d)->pixmap().size(), QSize(58, 116));
    testing::click(button(d, "_photo_clear_btn"));
    // The preview empties at once, but the stored path changes only with the save that follows.
    EXPECT_TRUE(photo(d)->pixmap().isNull());
    EXPECT_EQ(photo(d)->text(), "Fotoğraf\nYok");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(stored(person.id)->photo_path, std::nullopt);
    EXPECT_TRUE(QFile::exists(picture));
}

TEST_F(PersonnelDialogTest, PathsWithoutAReadablePictureShowNoPictureAndAreSavedBackUnchanged) {
    QFile text_file(database.data_dir().file("notes.txt"));
    ASSERT_TRUE(text_file.open(QIODevice::WriteOnly));
    text_file.write("not an image");
    text_file.close();
    // A missing file or a folder leaves the box as it was; a file that is no picture says so.
    const std::pair<QString, QString> cases[] = {{database.data_dir().file("gone.png"), "Fotoğraf\nYok"},
                                                 {database.data_dir().path(), "Fotoğraf\nYok"},
                                                 {text_file.fileName(), "Fotoğraf\nokunamadı"}};
    int n = 0;
    for (const auto& [path, box_text] : cases) {
        SCOPED_TRACE(path.toStdString());
        // Service numbers must be unique, so the counter gives each case its own person: P1, P2
        // and P3.
        auto person = database.add_personnel("P" + QString::number(++n));
        person.photo_path = path;
        database.session().get_session([&](db::Session& s) { s.update(person); });
        PersonnelDialog d(database.session(), admin, person.id);
        EXPECT_EQ(photo(d)->text(), box_text);
        EXPECT_TRUE(photo(d)->pixmap().isNull());
        // A save without changes writes nothing, so the new name forces a real update. Only then
        // does the unchanged path show that the form sent it back intact.
        testing::type_text(input(d, "_ad_input"), "Değişti");
        testing::click(button(d, "_save_btn"));
        EXPECT_EQ(stored(person.id)->photo_path, path);
    }
}

// Only a file that decodes as a picture is taken: anything else is refused at once, and the
// photo shown before stays the one that is saved.
TEST_F(PersonnelDialogTest, APickedFileThatIsNoPictureIsRefusedAndTheEarlierChoiceStays) {
    const QString picture = write_png("foto.png", 60, 120);
    const QString empty = database.data_dir().file("bos.jpg");
    // Opening for writing creates a file of zero bytes, and the temporary QFile closes it at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    PersonnelDialog d(database.session(), admin);
    fill(d, {"S9", "Ali", "Yılmaz"});
    prompts.next_file(picture);
    testing::click(button(d, "_photo_btn"));
    prompts.next_file(empty);
    testing::click(button(d, "_photo_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{QStringLiteral("Uyarı|Fotoğraf okunamadı: ") +
                                                    QDir::toNativeSeparators(empty) +
                                                    QStringLiteral("\nDosya boş, bozuk ya da desteklenmeyen bir biçimde.")});
    EXPECT_EQ(photo(d)->pixmap().size(), QSize(58, 116));
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The .png suffix shows that the copy was made from the first choice and not from the refused
    // bos.jpg.
    EXPECT_EQ(database.raw_text("SELECT photo_path FROM personnel"),
              QDir(services::default_photos_dir()).filePath(QStringLiteral("S9.png")));
}

// A record that came from another data folder shows the picture of this data folder's photos
// folder, whether the other folder is gone or still holds a picture of its own; the stored path
// is saved back as it was.
TEST_F(PersonnelDialogTest, APhotoPathOfAnotherDataFolderShowsThisDataFoldersPicture) {
    QTemporaryDir other;
    QDir().mkpath(QDir(other.path()).filePath(QStringLiteral("photos")));
    // An empty database file beside a photos folder gives the other place the layout of a data
    // folder.
    QFile(QDir(other.path()).filePath(QStringLiteral("varnolek.db"))).open(QIODevice::WriteOnly);
    const QString theirs = QDir(other.path()).filePath(QStringLiteral("photos/P1.png"));
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The two pictures share the name P1.png but not their proportions: this one would preview as
    // 96×48, the one in this data folder as 58×116.
    ASSERT_TRUE(wide.save(theirs));
    QDir().mkpath(services::default_photos_dir());
    QImage tall(60, 120, QImage::Format_RGB32);
    tall.fill(Qt::darkBlue);
    ASSERT_TRUE(tall.save(QDir(services::default_photos_dir()).filePath(QStringLiteral("P1.png"))));
    auto person = database.add_personnel("P1");
    person.photo_path = theirs;
    database.session().get_session([&](db::Session& s) { s.update(person); });

    for (const bool other_kept : {true, false}) {
        SCOPED_TRACE(other_kept ? "other folder kept" : "other folder gone");
        if (!other_kept) {
            ASSERT_TRUE(other.remove());
        }
        PersonnelDialog d(database.session(), admin, person.id);
        EXPECT_EQ(photo(d)->pixmap().size(), QSize(58, 116));
        testing::type_text(input(d, "_ad_input"), "Değişti");
        testing::click(button(d, "_save_btn"));
        EXPECT_EQ(stored(person.id)->photo_path, theirs);
    }
}

TEST_F(PersonnelDialogTest, AReaderCannotSaveEvenWhenTheFormIsOpen) {
    const User reader = database.add_user("okur", QString::fromLatin1(UserRole::READER));
    PersonnelDialog d(database.session(), reader);
    // All required fields are filled, so the refusal can only come from the missing permission.
    // The check happens on saving; opening and typing are not blocked.
    fill(d, {"S1", "Ali", "Yılmaz"});
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Uyarı|Bu işlem için yetkiniz yok."});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel"), 0);
}

}  // namespace
}  // namespace varnolek::ui::dialogs
