/*
 * Builds the settings page over a temporary database and checks which tabs and backup controls
 * each role gets, what a refresh reloads and what it leaves, and how the main window brings the
 * page to its backup tab. Widgets are fetched by name through member(), which also records a
 * failure when one is missing. The backup list arrives some time after it is asked for, so a test
 * that counts rows first waits through open_backup_tab() or wait_for_backup_list(). Prompts and
 * launches are recorded by the fixture, which lets a test prove that an action asked or started
 * nothing.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "tests/support/program_look.h"

#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/user_management_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace varnolek::ui::pages {
namespace {

using db::models::User;
using testing::SettingsTest;

// Collects the captions in index order, so one comparison checks the number, the order and the
// text of the tabs.
QStringList captions(const QTabWidget* tabs) {
    QStringList list;
    for (int i = 0; i < tabs->count(); ++i) list << tabs->tabText(i);
    return list;
}

// The order counts as well as the text: tests below reach tabs by index, with backup at 1, barcode
// at 2 and user management at 4.
const QStringList ALL_TABS = {QStringLiteral("ℹ️ Uygulama Bilgisi"), QStringLiteral("💾 Yedekleme"),
                              QStringLiteral("🏷️ Barkod Ayarları"), QStringLiteral("👤 Kullanıcı"),
                              QStringLiteral("👥 Kullanıcı Yönetimi")};
// Without the barcode tab the user tab moves from index 3 to 2, while the backup tab keeps index 1
// for every role tested here.
const QStringList THREE_TABS = {QStringLiteral("ℹ️ Uygulama Bilgisi"), QStringLiteral("💾 Yedekleme"),
                                QStringLiteral("👤 Kullanıcı")};

// The widgets of the backup tab that change backups, and those every role may use.
const char* const CHANGING[] = {"_backup_desc",     "_create_backup_btn", "_restore_file_btn",
                                "_cleanup_btn",     "_keep_backups_spin", "_auto_backup_check"};
// The buttons _restore_btn and _delete_backup_btn stand in neither list, because they depend on a
// selected row as well as on the role.
const char* const OPEN_TO_ALL[] = {"_backup_table", "_refresh_btn", "_open_backup_dir_btn"};

TEST_F(SettingsTest, AnAdministratorHasFiveTabsAndEveryBackupAction) {
    const User user = admin();
    auto page = make_page(user);
    EXPECT_EQ(captions(page->_tabs), ALL_TABS);
    // findChild searches the whole subtree of tab 1, so equality proves that the table sits on the
    // backup tab and not merely somewhere on the page.
    EXPECT_EQ(page->_tabs->widget(1)->findChild<QTableWidget*>(), member<QTableWidget>(page.get(), "_backup_table"));
    for (const char* name : CHANGING) EXPECT_TRUE(member<QWidget>(page.get(), name)->isEnabled()) << name;
    for (const char* name : OPEN_TO_ALL) EXPECT_TRUE(member<QWidget>(page.get(), name)->isEnabled()) << name;
    // Nothing is selected yet.
    EXPECT_FALSE(member<QPushButton>(page.get(), "_restore_btn")->isEnabled());
    EXPECT_FALSE(member<QPushButton>(page.get(), "_delete_backup_btn")->isEnabled());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), "Ayarlar");
    EXPECT_EQ(page->_tabs->currentIndex(), 0);
    // The cast yields null for any other widget type, so this checks the content of the last tab
    // and not only its caption.
    EXPECT_NE(qobject_cast<UserManagementPage*>(page->_tabs->widget(4)), nullptr);
}

// The parameter is the role text stored for the user; each value runs with a fixture, and so a
// database, of its own.
class OtherRoleTest : public SettingsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherRoleTest, ThreeTabsAndTheBackupListOnly) {
    const User user = database.add_user(QStringLiteral("kemal"), QString::fromUtf8(GetParam()));
    // One archive gives the list a row to select. It is written before the page is built, so the
    // first reading of the list already finds it.
    testing::write_backup(backup_dir() + QStringLiteral("/varnolek_backup_20260101_100000.zip"),
                          R"({"version": "1.0", "created_at": "2026-01-01T10:00:00", "description": "", "files": []})");
    auto page = make_page(user);
    testing::open_backup_tab(*page);
    EXPECT_EQ(captions(page->_tabs), THREE_TABS);
    // Calls find_member directly, since the fixture's member() would record a failure for the null
    // that is expected here.
    EXPECT_EQ(testing::find_member<QWidget>(page.get(), "_barcode_prefix"), nullptr);
    for (const char* name : CHANGING) EXPECT_FALSE(member<QWidget>(page.get(), name)->isEnabled()) << name;
    for (const char* name : OPEN_TO_ALL) EXPECT_TRUE(member<QWidget>(page.get(), name)->isEnabled()) << name;

    auto* table = member<QTableWidget>(page.get(), "_backup_table");
    ASSERT_EQ(table->rowCount(), 1);
    // For an administrator these buttons are off while nothing is selected. With a row selected
    // here, only the role can explain that they stay off.
    table->selectRow(0);
    ASSERT_FALSE(table->selectedItems().isEmpty());
    auto* restore = member<QPushButton>(page.get(), "_restore_btn");
    auto* remove = member<QPushButton>(page.get(), "_delete_backup_btn");
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // Even with the buttons forced on, the handlers refuse the role: no prompt, no effect.
    for (const char* name : {"_create_backup_btn", "_restore_btn", "_restore_file_btn", "_delete_backup_btn", "_cleanup_btn"}) {
        auto* b = member<QPushButton>(page.get(), name);
        // A disabled Qt button ignores clicks, so it has to be enabled first for the click to
        // reach its handler at all.
        b->setEnabled(true);
        testing::click(b);
    }
    auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
    check->setEnabled(true);
    testing::click(check);
    // Gives work queued by the clicks a chance to run, so that an effect arriving late would still
    // be caught by the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(stored("auto_backup_on_exit"), std::nullopt);
    // The one archive from above is still the only file: the forced clicks neither created a
    // backup nor deleted this one.
    EXPECT_EQ(QDir(backup_dir()).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(database.engine().is_closed());

    // Listing and the folder stay open to the role.
    testing::click(member<QPushButton>(page.get(), "_refresh_btn"));
    testing::wait_for_backup_list(*page);
    EXPECT_EQ(table->rowCount(), 1);
    testing::click(member<QPushButton>(page.get(), "_open_backup_dir_btn"));
    // The path is expected with the platform's own separators, and exactly once. LaunchRecord
    // keeps it and opens no file manager.
    EXPECT_EQ(launches.folders, std::vector<QString>{QDir::toNativeSeparators(backup_dir())});
}

// "Admin" shows that the role is compared with its case: only "admin" gets the extra rights.
// GoogleTest needs a non-empty name for each case, so the value at index 3 is named by hand.
INSTANTIATE_TEST_SUITE_P(Roles, OtherRoleTest, ::testing::Values("operator", "reader", "Admin", ""),
                         [](const auto& info) { return info.index == 3 ? std::string("empty") : std::string(info.param); });

// The automatic-backup box that a reader may not change is drawn in the grey of every disabled
// control, not like the one an administrator may tick.
TEST_F(SettingsTest, TheBoxARoleMayNotChangeLooksDisabled) {
    const testing::ProgramLook look;
    // The darkest pixel of the box's caption: anti-aliased text is never darker than its colour.
    const auto caption_colour = [](const SettingsPage& page) {
        auto* check = member<QCheckBox>(&page, "_auto_backup_check");
        // The page is never shown, and showing is what normally applies the style to a widget.
        // Without this call the size and the colours could be taken before the style is in place.
        check->ensurePolished();
        check->resize(check->sizeHint());
        QStyleOptionButton option;
        option.initFrom(check);
        // Only the caption's rectangle is scanned; the box beside it has pixels of its own that
        // would distort the result.
        const QRect caption = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        const QImage picture = check->grab().toImage();
        // Starts at white, the highest grey value, and can only fall as darker pixels are found.
        int darkest = 255;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x) darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        return darkest;
    };
    const auto admins = make_page(admin());
    const auto readers = make_page(database.add_user(QStringLiteral("okur"), QStringLiteral("reader")));
    // Makes sure the box really is disabled, otherwise the colour comparison below would say
    // nothing about the disabled look.
    ASSERT_FALSE(member<QCheckBox>(readers.get(), "_auto_backup_check")->isEnabled());
    EXPECT_LT(caption_colour(*admins), 0x60) << "the dark text of a control in use";
    // qGray weighs red, green and blue as 11, 16 and 5 parts of 32, so #a4b0be gives (164*11 +
    // 176*16 + 190*5) / 32 = 174, or 0xae. That lies a little above the limit of 0xa0 and far from
    // the 0x60 that dark text must stay under.
    EXPECT_GE(caption_colour(*readers), 0xa0) << "the disabled grey #a4b0be";
}

TEST_F(SettingsTest, BuildingThePageMakesTheBackupFolderAndCountsNothing) {
    // rmdir removes only an empty folder. The assertion holds if it was removed now or was never
    // there, so after this line the folder is certainly missing.
    ASSERT_TRUE(QDir(config.data_dir).rmdir(QStringLiteral("backups")) || !QFileInfo::exists(backup_dir()));
    // With a person stored, a page that counted while being built would show a number in place of
    // the "-" expected below.
    database.add_personnel(QStringLiteral("S-1"));
    const User user = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    auto page = make_page(user);
    EXPECT_TRUE(QFileInfo(backup_dir()).isDir());
    for (const char* name : {"_stats_personnel", "_stats_equipment", "_stats_transactions"})
        EXPECT_EQ(member<QLabel>(page.get(), name)->text(), "-") << name;
}

TEST_F(SettingsTest, RefreshDataReloadsListAndCountsAndLeavesTheRestAlone) {
    const User user = admin();
    auto page = make_page(user);
    auto* prefix = member<QLineEdit>(page.get(), "_barcode_prefix");
    // Stands for input that is typed but not saved; a refresh must not overwrite it.
    testing::type_text(prefix, QStringLiteral("YENİ"));
    auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
    ASSERT_FALSE(check->isChecked());
    // Changes the setting behind the page's back. If the refresh read the settings again, the box
    // would become ticked and the check below would fail.
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    testing::write_backup(backup_dir() + QStringLiteral("/varnolek_backup_20260101_100000.zip"),
                          R"({"created_at": "2026-01-01T10:00:00", "files": []})");
    // The person and the archive are added after the page was built, so the one row and the
    // "<b>1</b>" can only come from the refresh.
    database.add_personnel(QStringLiteral("S-1"));

    page->refresh_data();
    testing::wait_for_backup_list(*page);
    EXPECT_EQ(member<QTableWidget>(page.get(), "_backup_table")->rowCount(), 1);
    EXPECT_EQ(member<QLabel>(page.get(), "_stats_personnel")->text(), "<b>1</b>");
    EXPECT_EQ(prefix->text(), "YENİ");
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(SettingsTest, MainWindowHoldsThePageAndItsBackupActionsLandOnTheBackupTab) {
    const User admin = database.add_user(QStringLiteral("admin1"), QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    auto* stack = window.findChild<QStackedWidget*>();
    auto* page = qobject_cast<SettingsPage*>(stack->widget(5));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("pageId").toString(), "settings");
    // Starts on the barcode tab, so that ending on tab 1 must be the action's doing.
    page->_tabs->setCurrentIndex(2);
    // The ampersand marks the menu shortcut and is part of what text() returns, so it has to be in
    // the compared caption.
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QStringLiteral("&Yedekle")) action->trigger();
    EXPECT_EQ(stack->currentIndex(), 5);
    EXPECT_EQ(page->_tabs->currentIndex(), 1);
    window.close_without_confirmation();
}

}  // namespace
}  // namespace varnolek::ui::pages
