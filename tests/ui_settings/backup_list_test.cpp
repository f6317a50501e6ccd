/*
 * Drives the backup tab of the settings page against files in a backup folder and checks the
 * table, the buttons, the prompts and what is left on disk. A test writes its archives first, then
 * builds the page and opens the tab or presses a button. Listing runs on a worker, so the rows are
 * read after open_backup_tab or wait_for_backup_list has returned. The answer to a question is
 * queued in prompts before the click that asks it. File names carry a stamp, but the date shown
 * comes from the created_at text in the archive's manifest.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "varnolek/core/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

namespace varnolek::ui::pages {
namespace {

using testing::SettingsTest;

QStringList row_texts(const QTableWidget* table, int row) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) texts << (table->item(row, c) ? table->item(row, c)->text() : "<none>");
    return texts;
}

class BackupListTest : public SettingsTest {
protected:
    db::models::User user = admin();

    // The stamp goes into the name unchecked, so a test may use one that is no real time, such as
    // 20240501_999999.
    QString archive(const QString& stamp) const { return backup_dir() + QStringLiteral("/varnolek_backup_%1.zip").arg(stamp); }
    // A verified archive recording `created_at` (and a description).
    QString valid(const QString& stamp, const QString& created_at, const QString& description = QString()) {
        // Both texts are put in by a single arg() call, so a percent sign in the first is not
        // taken for a placeholder of the second. They are not escaped for JSON: a quote or a
        // backslash in them would spoil the manifest.
        const QString path = archive(stamp);
        testing::write_backup(path, QStringLiteral(R"({"version": "1.0", "created_at": "%1", "description": "%2", "files": []})")
                                        .arg(created_at, description)
                                        .toUtf8());
        return path;
    }
    // Writes 17 bytes of plain text under an archive's name, which is why its size cell reads
    // "17.0 B". The file is closed and flushed when the QFile goes out of scope, before the caller
    // can start a listing. The check on open() is an EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    QString broken(const QString& stamp) {
        const QString path = archive(stamp);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no archive at all");
        return path;
    }
    // Reads the folder itself, so a test can compare what is on disk with what the table shows.
    QStringList archives() const {
        return QDir(backup_dir()).entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files, QDir::Name);
    }
};

TEST_F(BackupListTest, AnEmptyFolderGivesAnEmptyTableWithBothButtonsOff) {
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    EXPECT_EQ(table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Dosya Adı", "Tarih", "Boyut", "Açıklama", "Durum"}));
    EXPECT_FALSE(member<QPushButton>(page.get(), "_restore_btn")->isEnabled());
    EXPECT_FALSE(member<QPushButton>(page.get(), "_delete_backup_btn")->isEnabled());
    // Restoring from a chosen file needs no row, so this button stays on while the list is empty.
    EXPECT_TRUE(member<QPushButton>(page.get(), "_restore_file_btn")->isEnabled());
}

TEST_F(BackupListTest, VerifiedArchivesFirstThenDamagedOnesAndSelectionEnablesBoth) {
    const QString older = valid(QStringLiteral("20240501_140322"), QStringLiteral("2024-05-01T14:03:22.123456"),
                                QStringLiteral("Ay sonu <b>yedeği</b>"));
    // Its name has the latest stamp of the three, yet it belongs in the last row: the verdict
    // counts before the date.
    const QString damaged = broken(QStringLiteral("20240601_000000"));
    const QString newer = valid(QStringLiteral("20240502_090000"), QStringLiteral("2024-05-02T09:00:00"));
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    ASSERT_EQ(table->rowCount(), 3);

    // The size of a written zip is not fixed by the test, so the expected text comes from the
    // service's own formatter, applied to the actual file.
    const auto size_of = [](const QString& path) { return core::BackupService::_format_size(QFileInfo(path).size()); };
    EXPECT_EQ(row_texts(table, 0),
              QStringList({"varnolek_backup_20240502_090000.zip", "02.05.2024 09:00", size_of(newer), "-", "✓ Geçerli"}));
    // The tags in the description must come back as typed, as part of the cell's plain text.
    EXPECT_EQ(row_texts(table, 1), QStringList({"varnolek_backup_20240501_140322.zip", "01.05.2024 14:03", size_of(older),
                                                "Ay sonu <b>yedeği</b>", "✓ Geçerli"}));
    EXPECT_EQ(row_texts(table, 2), QStringList({"varnolek_backup_20240601_000000.zip", "-", "17.0 B", "-", "✗ Hatalı"}));
    EXPECT_EQ(table->item(0, 4)->foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(table->item(2, 4)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(table->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The first column shows the bare file name and keeps the full path in its user data.
    EXPECT_EQ(table->item(2, 0)->data(Qt::UserRole).toString(), damaged);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto* restore = member<QPushButton>(page.get(), "_restore_btn");
    auto* remove = member<QPushButton>(page.get(), "_delete_backup_btn");
    // The damaged row is chosen on purpose: a selection enables both buttons whatever the verdict
    // on the archive.
    table->selectRow(2);
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    table->clearSelection();
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

// Signing in builds the page without reading a single archive; the list is read on a worker when
// its tab is first shown, one row at a time, newest first, under a busy line.
TEST_F(BackupListTest, TheListIsReadOnAWorkerWhenItsTabIsFirstShownRowByRow) {
    // The archives are written out of date order, with a damaged one among them, so the order
    // checked below has to come from the listing.
    valid(QStringLiteral("20240501_000000"), QStringLiteral("2024-05-01T00:00:00"));
    broken(QStringLiteral("20240701_000000"));
    valid(QStringLiteral("20240603_000000"), QStringLiteral("2024-06-03T00:00:00"));
    valid(QStringLiteral("20240502_000000"), QStringLiteral("2024-05-02T00:00:00"));
    auto page = make_page(user);
    page->show();  // on its first tab
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    auto* busy = member<QLabel>(page.get(), "_backup_list_status");
    // Events are processed once so that work queued by showing the page can run before the table
    // is found empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(busy->isHidden());

    std::vector<QStringList> seen;  // the first column after each row came
    // QTableWidget announces a new row before its cells have items, so the newest row reads
    // "(filling)" in its own snapshot. Four archives must give four snapshots; rows added in one
    // batch would give fewer.
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&] {
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row)
            names << (table->item(row, 0) ? table->item(row, 0)->text() : QStringLiteral("(filling)"));
        seen.push_back(names);
    });
    // The tab at index 1 holds the backup list, and switching to it starts the first reading.
    page->_tabs->setCurrentIndex(1);
    // The GUI thread did not wait for the archives; pruning, which would, waits for the list.
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(busy->isHidden());
    EXPECT_TRUE(busy->text().startsWith(QStringLiteral("Yedekler okunuyor"))) << busy->text().toStdString();
    auto* cleanup = member<QPushButton>(page.get(), "_cleanup_btn");
    EXPECT_FALSE(cleanup->isEnabled());
    testing::wait_for_backup_list(*page);
    EXPECT_TRUE(cleanup->isEnabled());

    ASSERT_EQ(seen.size(), 4u);  // one row at a time
    EXPECT_EQ(seen[0], QStringList{QStringLiteral("(filling)")});
    QStringList order;
    for (int row = 0; row < table->rowCount(); ++row) order << table->item(row, 0)->text();
    // The damaged archive is last although 20240701 is the latest stamp of the four.
    EXPECT_EQ(order, (QStringList{"varnolek_backup_20240603_000000.zip", "varnolek_backup_20240502_000000.zip",
                                  "varnolek_backup_20240501_000000.zip", "varnolek_backup_20240701_000000.zip"}));
    EXPECT_EQ(table->item(3, 4)->text(), "✗ Hatalı");

    // Showing the tab again reads nothing; "Yenile" reads the folder anew.
    valid(QStringLiteral("20240801_000000"), QStringLiteral("2024-08-01T00:00:00"));
    page->_tabs->setCurrentIndex(0);
    page->_tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Five archives are on disk by now, so four rows mean that coming back to the tab kept the old
    // list.
    EXPECT_EQ(table->rowCount(), 4);
    testing::click(member<QPushButton>(page.get(), "_refresh_btn"));
    testing::wait_for_backup_list(*page);
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->item(0, 0)->text(), "varnolek_backup_20240801_000000.zip");
}

// "Yenile" pressed again while the list is being read: one list, never rows of both.
TEST_F(BackupListTest, AReloadDuringAListingShowsEachArchiveOnce) {
    // The days stay at one digit because the patterns supply the leading zero: day 9 gives
    // 20240509_000000 and 2024-05-09.
    for (int day = 1; day <= 9; ++day)
        valid(QStringLiteral("2024050%1_000000").arg(day), QStringLiteral("2024-05-0%1T00:00:00").arg(day));
    auto page = make_page(user);
    auto* refresh = member<QPushButton>(page.get(), "_refresh_btn");
    // The tab is not opened here; the button alone starts a listing. Processing events between the
    // clicks lets rows of a running listing arrive before the next reload is asked for, which is
    // when two lists could mix.
    for (int i = 0; i < 5; ++i) {
        testing::click(refresh);
        QCoreApplication::processEvents();
    }
    testing::wait_for_backup_list(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    QStringList order;
    for (int row = 0; row < table->rowCount(); ++row) order << table->item(row, 0)->text();
    // Five reloads of nine archives must leave nine rows. The joined names in the message would
    // show which ones came twice.
    ASSERT_EQ(order.size(), 9) << order.join(' ').toStdString();
    EXPECT_EQ(order.first(), "varnolek_backup_20240509_000000.zip");
    EXPECT_EQ(order.last(), "varnolek_backup_20240501_000000.zip");
}

TEST_F(BackupListTest, TheDateCellFollowsTheRecordedTime) {
    struct Case {
        const char* recorded;
        const char* shown;
    };
    // The cell shows the day first and stops at the minute. Seconds are cut and not rounded, so
    // 23:59:59 reads 23:59, and a date without a time reads as midnight.
    const Case cases[] = {
        {"2024-05-01T14:03:22.123456", "01.05.2024 14:03"},
        {"2024-05-01T14:03:22", "01.05.2024 14:03"},
        {"2024-05-01T14:03", "01.05.2024 14:03"},
        {"2024-05-01", "01.05.2024 00:00"},
        {"2024-05-01T23:59:59+03:00", "01.05.2024 23:59"},  // the offset is not converted
        {"2024-05-01T08:15:00Z", "01.05.2024 08:15"},
        // No time, or one far ahead: marked, and listed after the others.
        {"01.05.2024 14:03:22", "tarih geçersiz"},
        {"2024-02-30T10:00:00", "tarih geçersiz"},  // no such day
        {"dün akşam", "tarih geçersiz"},
        {"", "tarih geçersiz"},
        {"2038-01-19T03:14:07", "tarih ileride"},  // made while the clock stood ahead
    };
    auto page = make_page(user);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    auto* refresh = member<QPushButton>(page.get(), "_refresh_btn");
    int index = 0;
    for (const Case& c : cases) {
        // A name of its own each time: the service keeps the verdict of an unchanged file.
        const QString path = valid(QStringLiteral("20240501_%1").arg(++index, 6, 10, QLatin1Char('0')), QString::fromUtf8(c.recorded));
        testing::click(refresh);
        testing::wait_for_backup_list(*page);
        // A wrong count ends the test here, because item(0, 1) would be null in an empty table.
        ASSERT_EQ(table->rowCount(), 1) << c.recorded;
        EXPECT_EQ(table->item(0, 1)->text(), QString::fromUtf8(c.shown)) << c.recorded;
        // The archive has to go before the next round, which expects to find its own file alone in
        // the folder.
        ASSERT_TRUE(QFile::remove(path));
    }
    // A verified manifest that records neither a time nor a description.
    testing::write_backup(archive(QStringLiteral("20240501_999999")), R"({"files": []})");
    testing::click(refresh);
    testing::wait_for_backup_list(*page);
    ASSERT_EQ(table->rowCount(), 1);
    // A missing time is marked like an unreadable one, while a missing description is a plain
    // dash. Neither changes the verdict on the archive.
    EXPECT_EQ(table->item(0, 1)->text(), "tarih geçersiz");
    EXPECT_EQ(table->item(0, 3)->text(), "-");
    EXPECT_EQ(table->item(0, 4)->text(), "✓ Geçerli");
}

// Archives whose time cannot be trusted come after every archive with a sound time, their date
// cell marked, the recorded text in its tool tip.
TEST_F(BackupListTest, ArchivesWithoutATrustworthyTimeAreListedLast) {
    // The year 2038 would come first in a plain newest first order; being too far ahead moves it
    // behind the sound dates.
    valid(QStringLiteral("20380119_031407"), QStringLiteral("2038-01-19T03:14:07"));
    valid(QStringLiteral("20240501_000000"), QStringLiteral("zzzz"));
    valid(QStringLiteral("20240502_000000"), QStringLiteral("2024-05-02T00:00:00"));
    broken(QStringLiteral("20240601_000000"));
    valid(QStringLiteral("20240503_000000"), QStringLiteral("2024-05-03T00:00:00"));
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    ASSERT_EQ(table->rowCount(), 5);
    QStringList dates;
    for (int row = 0; row < table->rowCount(); ++row) dates << table->item(row, 1)->text();
    // The five rows fall into three groups: rows 0 and 1 with sound dates, newest first, rows 2
    // and 3 with marked dates, and row 4 damaged.
    EXPECT_EQ(dates.mid(0, 2), QStringList({"03.05.2024 00:00", "02.05.2024 00:00"}));
    // The order of the two marked rows between themselves is left open, so they are compared as a
    // set.
    EXPECT_EQ(QSet<QString>(dates.begin() + 2, dates.begin() + 4), QSet<QString>({"tarih ileride", "tarih geçersiz"}));
    EXPECT_EQ(dates.last(), "-") << "the damaged archive, which cannot be restored, stays at the end";
    QSet<QString> tips;
    for (int row = 2; row < 4; ++row) tips << table->item(row, 1)->toolTip();
    // A time that could be read is shown formatted in the tip, and one that could not is shown as
    // it was recorded.
    EXPECT_EQ(tips, QSet<QString>({"19.01.2038 03:14", "zzzz"}));
    const QFontMetrics metrics(table->font());
    // The mark is measured in the table's own font and has to be narrower than the date column, so
    // that it can be read in full.
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("tarih geçersiz")), table->columnWidth(1));
}

TEST_F(BackupListTest, DeletingAsksFirstAndOnlyYesDeletes) {
    const QString path = valid(QStringLiteral("20240501_140322"), QStringLiteral("2024-05-01T14:03:22"));
    broken(QStringLiteral("20240601_000000"));
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    auto* remove = member<QPushButton>(page.get(), "_delete_backup_btn");

    // Row 0 is the verified archive, since the damaged one is listed after it.
    table->selectRow(0);
    prompts.next_button(QMessageBox::No);
    testing::click(remove);
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().title, "Yedek Sil");
    EXPECT_EQ(prompts.last().text, "Bu yedeği silmek istediğinizden emin misiniz?\n\nvarnolek_backup_20240501_140322.zip");
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);

    // Dropping the first question keeps the checks below to what this second click brings up.
    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    testing::click(remove);
    // A deletion reads the list again on the worker, so the rows may be checked only after the
    // wait.
    testing::wait_for_backup_list(*page);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Each entry of boxes() joins title and text with a bar. The last entry is the result, since
    // the question came before it.
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|Yedek silindi.");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 4)->text(), "✗ Hatalı");
    // The damaged archive has moved up to row 0, but it does not inherit the selection. The button
    // therefore stays off until a row is chosen again.
    EXPECT_TRUE(table->selectedItems().isEmpty());
    EXPECT_FALSE(remove->isEnabled());

    // A damaged archive is deleted like any other.
    prompts.clear();
    table->selectRow(0);
    prompts.next_button(QMessageBox::Yes);
    testing::click(remove);
    testing::wait_for_backup_list(*page);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(archives().isEmpty());
}

TEST_F(BackupListTest, AnArchiveGoneSinceTheLastReloadIsReportedAndTheRowStays) {
    const QString path = valid(QStringLiteral("20240501_140322"), QStringLiteral("2024-05-01T14:03:22"));
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    // The file disappears after the list was read, so its row is still there to be selected.
    ASSERT_TRUE(QFile::remove(path));
    table->selectRow(0);
    prompts.next_button(QMessageBox::Yes);
    testing::click(member<QPushButton>(page.get(), "_delete_backup_btn"));
    EXPECT_EQ(prompts.boxes().back(), "Hata|Yedek silme başarısız: Yedek dosyası bulunamadı.");
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    // The failed deletion leaves the table as it was. The row stays until the folder is read
    // again.
    EXPECT_EQ(table->rowCount(), 1);
}

TEST_F(BackupListTest, PruningKeepsTheNewestVerifiedArchivesAndNeverTheDamagedOnes) {
    struct Case {
        int verified, damaged, keep, deleted;
    };
    // Damaged archives do not count towards the number kept. With 3 verified, 4 damaged and 5 to
    // keep, nothing goes although seven files exist. With 4 verified, 2 damaged and 1 to keep,
    // three verified ones go and 1 + 2 = 3 files remain. The empty folder still brings the
    // question and then reports 0 deleted.
    for (const Case c : {Case{3, 4, 5, 0}, Case{4, 2, 1, 3}, Case{0, 0, 1, 0}}) {
        // Each round starts from an empty folder, so survivors of the last one do not enter its
        // counts.
        for (const QString& name : archives()) QFile::remove(backup_dir() + '/' + name);
        for (int i = 0; i < c.verified; ++i)
            valid(QStringLiteral("2024050%1_000000").arg(i + 1), QStringLiteral("2024-05-0%1T00:00:00").arg(i + 1));
        // The damaged files carry stamps of 2023, older than all the verified ones, so pruning by
        // file name alone would take them first.
        for (int i = 0; i < c.damaged; ++i) broken(QStringLiteral("2023010%1_000000").arg(i + 1));
        auto page = make_page(user);
        member<QSpinBox>(page.get(), "_keep_backups_spin")->setValue(c.keep);
        prompts.clear();
        prompts.next_button(QMessageBox::Yes);
        // The tab has not been opened, so no listing is under way that would hold this button
        // disabled.
        testing::click(member<QPushButton>(page.get(), "_cleanup_btn"));
        testing::wait_for_backup_list(*page);

        const QString label = QStringLiteral("keep %1 of %2+%3").arg(c.keep).arg(c.verified).arg(c.damaged);
        // Exactly two boxes are expected, the question and then the result. The checks below index
        // both, so another count stops the test.
        ASSERT_EQ(prompts.boxes().size(), 2u) << label.toStdString();
        EXPECT_EQ(prompts.boxes()[0], QStringLiteral("Yedekleri Temizle|En son %1 yedek tutulacak, diğerleri silinecek."
                                                     "\n\nDevam edilsin mi?")
                                          .arg(c.keep));
        EXPECT_EQ(prompts.asked()[0].default_button, QMessageBox::No);
        EXPECT_EQ(prompts.boxes()[1], QStringLiteral("Temizlik Tamamlandı|%1 adet eski yedek silindi.").arg(c.deleted));
        const int left = c.verified + c.damaged - c.deleted;
        EXPECT_EQ(archives().size(), left) << label.toStdString();
        EXPECT_EQ(member<QTableWidget>(page.get(), "_backup_table")->rowCount(), left);
        if (c.deleted > 0) {
            // The verified archives are numbered by day from 1, so the newest has the number
            // c.verified: of four, 20240504 must survive.
            EXPECT_TRUE(archives().contains(QStringLiteral("varnolek_backup_2024050%1_000000.zip").arg(c.verified)));
        }
    }
}

TEST_F(BackupListTest, PruningAnsweredNoDeletesNothing) {
    valid(QStringLiteral("20240501_000000"), QStringLiteral("2024-05-01T00:00:00"));
    valid(QStringLiteral("20240502_000000"), QStringLiteral("2024-05-02T00:00:00"));
    auto page = make_page(user);
    member<QSpinBox>(page.get(), "_keep_backups_spin")->setValue(1);
    testing::click(member<QPushButton>(page.get(), "_cleanup_btn"));  // the default answer, No
    EXPECT_EQ(archives().size(), 2);
    // The single box is the question itself; after No there is no result message.
    EXPECT_EQ(prompts.asked().size(), 1u);
}

TEST_F(BackupListTest, TheKeepCountRunsFromOneToThirtyStartingAtFive) {
    auto page = make_page(user);
    auto* spin = member<QSpinBox>(page.get(), "_keep_backups_spin");
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(spin->text(), "5 adet");
    // The spin box pulls a value outside its range to the nearest end: 0 becomes 1 and 31 becomes
    // 30. Pruning can therefore not be asked through it to keep nothing.
    spin->setValue(0);
    EXPECT_EQ(spin->value(), 1);
    spin->setValue(31);
    EXPECT_EQ(spin->value(), 30);
}

TEST_F(BackupListTest, TheFolderButtonShowsTheBackupFolderOnlyWhileItExists) {
    auto page = make_page(user);
    auto* open = member<QPushButton>(page.get(), "_open_backup_dir_btn");
    testing::click(open);
    // The path is handed over with the platform's own separators, which are backslashes on
    // Windows.
    EXPECT_EQ(launches.folders, std::vector<QString>{QDir::toNativeSeparators(backup_dir())});
    ASSERT_TRUE(QDir(backup_dir()).removeRecursively());
    testing::click(open);
    // The count stays at one: with the folder gone the click launches nothing and shows no message
    // either.
    EXPECT_EQ(launches.folders.size(), 1u);
    EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
}  // namespace varnolek::ui::pages
