/*
 * Drives PersonnelPage through its own widgets against a test database, then checks the table, the
 * counts line, the prompts and the stored rows. The fixture stores three people before a page is
 * built, and people stored while a page is open appear in it only after a reload. Answers to
 * questions and handlers for dialogs are set up before the click that needs them. Load and save
 * failures are provoked by renaming or dropping a table under an open page, and a renamed table
 * has to get its name back before the test can read people again.
 */
#include "varnolek/ui/pages/personnel_page.h"

#include "tests/ui_people/people_fixture.h"
#include "varnolek/config.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/main_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek::ui::pages {
namespace {

using namespace db::models;
using dialogs::PersonnelDialog;
using testing::column_texts;
using testing::find_member;
using testing::list_table;
using testing::row_of;
using testing::stats_text;

// Model column of the full name. Hidden columns count too, so the id at 0 and the service number
// at 1 come before it.
constexpr int NAME = 2;

QPushButton* button(const QWidget& w, const char* member) { return find_member<QPushButton>(&w, member); }
// Picks a row by the name it shows, not by number, so tests hold whatever order the table is
// sorted in.
void select_name(const PersonnelPage& p, const QString& full_name) { testing::select_row_reading(p, NAME, full_name); }

// Works on its own copy of the list. It is for comparisons where the order of the rows is not part
// of the expectation.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// Two active people and one passive one explain the "Toplam: 3 | Aktif: 2" that recurs below. A
// person added here changes those totals and the expected lists of the search cases. The base
// class is constructed first, so its database is ready when these members are initialised.
class PersonnelPageTest : public testing::PeopleTest {
protected:
    Personnel ali = database.add_personnel("S1", "Ali", "Yılmaz", QStringLiteral("Yüzbaşı"));
    Personnel veli = database.add_personnel("S2", "Veli", "Kaya");
    // The rank is three blanks on purpose: the list must show it as it is, and a search for blanks
    // must not be taken as a search for this rank.
    Personnel eski = database.add_personnel("S3", "Eski", "Personel", QStringLiteral("   "), /*is_active=*/false);

    // Reads the row afresh, because ali, veli and eski keep the values they had when they were
    // added. Callers dereference the result directly, so the person must still exist.
    std::optional<Personnel> stored(std::int64_t id) {
        return database.session().get_session([&](db::Session& s) { return s.get<Personnel>(id); });
    }
};

TEST_F(PersonnelPageTest, ListsEveryPersonWithTheCountsLine) {
    auto birimli = database.add_personnel("S4", "Can", "Öz");
    birimli.birim = QStringLiteral("");
    // The unit and the phone are set on the returned object, so they reach the table only through
    // the update below.
    birimli.telefon = QStringLiteral("0555 111 22 33");
    database.session().get_session([&](db::Session& s) { s.update(birimli); });

    PersonnelPage page(database.session(), admin);
    QTableView* t = list_table(page);
    EXPECT_EQ(testing::header_texts(t),
              QStringList({"ID", "Sicil No", "Ad Soyad", "Rütbe", "Birim", "Telefon", "Durum"}));
    // Hidden, not absent: the id is still read from column 0 further down.
    EXPECT_TRUE(t->isColumnHidden(0));
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(t->isSortingEnabled());
    // Three people of the fixture and the one added above make four; only Eski is passive, which
    // leaves three active.
    EXPECT_EQ(stats_text(page), "Toplam: 4 | Aktif: 3");
    ASSERT_EQ(t->model()->rowCount(), 4);

    const int e = row_of(t, NAME, "Eski Personel");
    EXPECT_EQ(testing::cell_text(t, e, 0), QString::number(eski.id));
    EXPECT_EQ(testing::cell_text(t, e, 3), "   ");  // blanks are shown as they are
    EXPECT_EQ(testing::cell_text(t, e, 6), "Pasif");
    // Colour and alignment are read as item data of the model, so they can be checked without
    // painting the table.
    EXPECT_EQ(testing::cell_at(t, e, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    const int a = row_of(t, NAME, "Ali Yılmaz");
    EXPECT_EQ(testing::cell_text(t, a, 6), "Aktif");
    EXPECT_EQ(testing::cell_at(t, a, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
    EXPECT_EQ(testing::cell_at(t, a, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    const int c = row_of(t, NAME, "Can Öz");
    EXPECT_EQ((QStringList{testing::cell_text(t, c, 3), testing::cell_text(t, c, 4), testing::cell_text(t, c, 5)}),
              QStringList({"-", "-", "0555 111 22 33"}));

    // The signed-in administrator may write, so it is the missing selection alone that disables
    // these three.
    for (const char* b : {"_view_btn", "_edit_btn", "_delete_btn"}) EXPECT_FALSE(button(page, b)->isEnabled()) << b;
}

TEST_F(PersonnelPageTest, EmptyRegisterShowsZeroTotals) {
    // The rows go before the page is built, so that its very first load meets an empty table and
    // has to write zeros into the counts line.
    database.session().get_session([](db::Session& s) { s.db().exec("DELETE FROM personnel"); });
    PersonnelPage page(database.session(), admin);
    EXPECT_EQ(list_table(page)->model()->rowCount(), 0);
    EXPECT_EQ(stats_text(page), "Toplam: 0 | Aktif: 0");
}

// Two conditions decide about a row button: a selected row, and for edit and delete also the right
// to write. Each role gets a page of its own and goes through no selection, a selection and a
// cleared selection.
TEST_F(PersonnelPageTest, RowButtonsFollowTheSelectionAndTheWriteRight) {
    for (const testing::RoleCase c : testing::ROLE_CASES) {
        SCOPED_TRACE(c.role);
        const User user = user_of_role(c.role);
        PersonnelPage page(database.session(), user);
        // A disabled button says why in its tool tip.
        const QString pick = "Önce listeden bir personel seçin.";
        EXPECT_FALSE(button(page, "_view_btn")->isEnabled());
        EXPECT_EQ(button(page, "_view_btn")->toolTip(), pick);
        select_name(page, "Veli Kaya");
        EXPECT_TRUE(button(page, "_view_btn")->isEnabled());
        EXPECT_TRUE(button(page, "_view_btn")->toolTip().isEmpty());
        EXPECT_EQ(button(page, "_edit_btn")->isEnabled(), c.can_write);
        EXPECT_EQ(button(page, "_delete_btn")->isEnabled(), c.can_write);
        // With a row selected, the only reason left for a disabled button is the missing right. A
        // role that can write gets no tool tip at all.
        EXPECT_EQ(button(page, "_delete_btn")->toolTip(), c.can_write ? QString() : QString("Bu işlem için yetkiniz yok."));
        // Adding needs no selected row, and the button stays enabled for roles without the write
        // right too.
        EXPECT_TRUE(button(page, "_add_btn")->isEnabled());
        list_table(page)->clearSelection();
        EXPECT_FALSE(button(page, "_view_btn")->isEnabled());
        EXPECT_FALSE(button(page, "_edit_btn")->isEnabled());
        // Without a selection and without the right, two reasons apply at once. The test leaves
        // open which one the tool tip gives, and checks only that the button is disabled.
        if (c.can_write) {
            EXPECT_EQ(button(page, "_edit_btn")->toolTip(), pick);
        }
    }
}

// One search and the people it must find. The size of the expected list also gives the number in
// the result line. The name becomes part of the test's name, so it must be unique and made of
// plain letters, digits or underscores.
struct SearchCase {
    const char* name;
    QString query;
    QStringList expected;  // full names, in any order
};
// GoogleTest finds this overload through the parameter's namespace and prints the case name on a
// failure. Without it the raw bytes of the struct would be printed.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class PersonnelSearch : public PersonnelPageTest, public ::testing::WithParamInterface<SearchCase> {};

// Two people join the three of the fixture, with values the cases need: a service number with a
// hyphen, names with Turkish letters, and a unit. The number shown after a search is that of the
// rows found. Even a search for blanks counts as a search, so it ends in "Sonuç: 5" and not in the
// totals.
TEST_P(PersonnelSearch, MatchesAnyListedColumnAndCountsTheResult) {
    database.add_personnel("T-100", "Çağrı", "İnce", QStringLiteral("Komiser"));
    auto birimli = database.add_personnel("x_9", "Işıl", "Demir");
    birimli.birim = QStringLiteral("Asayiş Şube");
    database.session().get_session([&](db::Session& s) { s.update(birimli); });

    PersonnelPage page(database.session(), admin);
    testing::type_text(find_member<QLineEdit>(&page, "_search_input"), GetParam().query);
    testing::click(button(page, "_search_btn"));
    EXPECT_EQ(sorted(column_texts(list_table(page), NAME)), sorted(GetParam().expected));
    EXPECT_EQ(stats_text(page), "Sonuç: " + QString::number(GetParam().expected.size()));
    // Sorting has to be on after the fill, whether or not the search found someone.
    EXPECT_TRUE(list_table(page)->isSortingEnabled());
    EXPECT_TRUE(prompts.asked().empty());
}

// The three people of the fixture and the two added in the test body. Keep it in step with both.
const QStringList EVERYONE{"Ali Yılmaz", "Veli Kaya", "Eski Personel", "Çağrı İnce", "Işıl Demir"};

// "_1" finds S1 and the "-1" in T-100; taken literally it would find nobody. "a%a" needs two a's
// in one value: "Ali Yılmaz" has them only as a joined name, Veli has them in "Kaya", and Işıl in
// the unit "Asayiş Şube". Three blanks are trimmed away and list all five people; untrimmed they
// would match only Eski's blank rank.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersonnelSearch,
    ::testing::Values(SearchCase{"BlanksListEveryone", "   ", EVERYONE},
                      SearchCase{"PassiveIncluded", "eski", {"Eski Personel"}},
                      SearchCase{"AsciiLettersFoldBothWays", "KAYA", {"Veli Kaya"}},
                      SearchCase{"ServiceNumberInLowerCase", "t-1", {"Çağrı İnce"}},
                      SearchCase{"RankMatches", "yüzbaşı", {"Ali Yılmaz"}},
                      SearchCase{"UnitMatchesTrimmed", "  asayiş ", {"Işıl Demir"}},
                      SearchCase{"SmallCedillaFindsTheCapital", "ç", {"Çağrı İnce"}},
                      SearchCase{"CapitalCedillaFoundAsTyped", "Ç", {"Çağrı İnce"}},
                      SearchCase{"DotlessINotFoundByCapitalI", "ISIL", {}},
                      SearchCase{"SmallIFindsDottedCapital", "ince", {"Çağrı İnce"}},
                      SearchCase{"FirstAndLastNameTogether", "ali yilmaz", {"Ali Yılmaz"}},
                      SearchCase{"UnderscoreIsAWildcard", "_1", {"Ali Yılmaz", "Çağrı İnce"}},
                      SearchCase{"PercentIsAWildcard", "a%a", {"Ali Yılmaz", "Veli Kaya", "Işıl Demir"}},
                      SearchCase{"NoMatch", "zzz", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Enter must do the same as the search button. A refresh ignores what stands in the search box and
// loads everyone, but leaves the text there.
TEST_F(PersonnelPageTest, EnterSearchesAndRefreshBringsBackTheTotalsKeepingTheSearchText) {
    PersonnelPage page(database.session(), admin);
    auto* search = find_member<QLineEdit>(&page, "_search_input");
    testing::type_text(search, "veli");
    testing::press_enter(search);
    EXPECT_EQ(column_texts(list_table(page), NAME), QStringList({"Veli Kaya"}));
    EXPECT_EQ(stats_text(page), "Sonuç: 1");

    // Emptying the box changes nothing until the next search or reload.
    search->clear();
    EXPECT_EQ(list_table(page)->model()->rowCount(), 1);
    // Typed again so that the refresh meets a filled box: it must neither apply the text nor
    // remove it.
    testing::type_text(search, "veli");
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 3);
    EXPECT_EQ(stats_text(page), "Toplam: 3 | Aktif: 2");
    EXPECT_EQ(search->text(), "veli");
}

TEST_F(PersonnelPageTest, APastedSearchKeepsTheLengthASearchCanHave) {
    PersonnelPage page(database.session(), admin);
    auto* search = find_member<QLineEdit>(&page, "_search_input");
    // insert() puts the text in at the cursor as a paste does, and the length limit of the box
    // cuts it. The limit counts characters, not bytes: 150 times ş leaves 100 of them, though each
    // takes two bytes in UTF-8.
    search->insert(QString(150, u'ş'));
    EXPECT_EQ(search->text(), QString(100, u'ş'));
}

// The reload must put new rows into the order the user chose by clicking the header, not fall back
// to the order of the load.
TEST_F(PersonnelPageTest, AHeaderSortChosenByTheUserSurvivesAReload) {
    PersonnelPage page(database.session(), admin);
    QHeaderView* header = list_table(page)->horizontalHeader();
    // The header sections need a real size and a shown window before a click position can be
    // worked out from them.
    page.resize(900, 500);
    page.show();
    // Ten pixels inside the name section and halfway down the header, clear of the section's edge,
    // where a press would start a resize.
    const QPoint name_header(header->sectionViewportPosition(NAME) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name_header);
    const QStringList first = column_texts(list_table(page), NAME);
    // Whether the first click sorts up or down is left open. Both orders are accepted here, and
    // the check after the reload uses the one that was found.
    ASSERT_TRUE(first == QStringList({"Ali Yılmaz", "Eski Personel", "Veli Kaya"}) ||
                first == QStringList({"Veli Kaya", "Eski Personel", "Ali Yılmaz"}));
    database.add_personnel("S9", "Bora", "Ak");
    testing::click(button(page, "_refresh_btn"));
    const QStringList after = column_texts(list_table(page), NAME);
    EXPECT_EQ(after.size(), 4);
    // Bora belongs between Ali and Eski. Sorted upwards Bora stands before Eski and Ali is first,
    // so both sides are true; sorted downwards both are false. Either way they agree only if the
    // new row was sorted in.
    EXPECT_EQ(after.indexOf("Bora Ak") < after.indexOf("Eski Personel"), first.first() == "Ali Yılmaz");
    EXPECT_EQ(header->sortIndicatorSection(), NAME);
}

// Every person of a large unit is in reach: the scroll bar dragged to its end shows the last one.
TEST_F(PersonnelPageTest, TenThousandPeopleScrollToTheLastRow) {
    // The recursive query counts from 1 to 9997, which with the three people of the fixture makes
    // 10000, all in one statement. The numbers are padded to five digits, so text order and number
    // order agree and "Zz09997" is the last of them in both.
    database.session().get_session([&](db::Session& s) {
        s.db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9997) "
                    "INSERT INTO personnel (sicil_no, ad, soyad, dynamic_fields, is_active, created_at, updated_at) "
                    "SELECT printf('T%05d', i), 'Kişi', printf('Zz%05d', i), '{}', 1, '2026-01-15 10:00:00', "
                    "'2026-01-15 10:00:00' FROM n");
    });
    PersonnelPage page(database.session(), admin);
    testing::show_whole_list(page, QSize(900, 500));
    QTableView* t = list_table(page);
    EXPECT_EQ(t->model()->rowCount(), 10000);
    const int lowest = testing::lowest_row_after_dragging_to_the_end(t);
    // Rows count from 0, so the last of 10000 is 9999.
    EXPECT_EQ(lowest, 9999);
    EXPECT_EQ(testing::cell_text(t, lowest, NAME), "Kişi Zz09997");
}

TEST_F(PersonnelPageTest, AFailedLoadEmptiesTheTableKeepsTheCountsAndIsReported) {
    PersonnelPage page(database.session(), admin);
    // The first load has to end while the table is still there. It provides the counts that must
    // survive, and the failure below then belongs to the refresh alone.
    testing::wait_for_list(page);
    // Renaming makes the next read fail but keeps the rows, so the same page can show later that
    // it recovers.
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE personnel RENAME TO kept"); });
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 0);
    // The counts are those of the last load that worked, even though the table below them is now
    // empty.
    EXPECT_EQ(stats_text(page), "Toplam: 3 | Aktif: 2");
    // Sorting must come back on when the load fails as well, not just after a successful fill.
    EXPECT_TRUE(list_table(page)->isSortingEnabled());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);
    // Only the start is compared, since the rest of the text comes from the database error.
    EXPECT_TRUE(prompts.last().text.startsWith("Personel listesi yüklenemedi:\n"));

    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE kept RENAME TO personnel"); });
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 3);
    EXPECT_TRUE(list_table(page)->isSortingEnabled());
}

TEST_F(PersonnelPageTest, AddingThroughTheDialogStoresThePersonAndReloadsWithoutABox) {
    PersonnelPage page(database.session(), admin);
    auto* search = find_member<QLineEdit>(&page, "_search_input");
    // The list is narrowed to one person first. Four rows after the save then prove a full reload,
    // because repeating the search would still give one.
    testing::type_text(search, "veli");
    testing::click(button(page, "_search_btn"));

    // Registered before the click, since the click is what brings the dialog up.
    testing::when_shown<PersonnelDialog>([](PersonnelDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Yeni Personel");
        testing::type_text(find_member<QLineEdit>(d, "_sicil_input"), "k77");
        testing::type_text(find_member<QLineEdit>(d, "_ad_input"), "Kemal");
        testing::type_text(find_member<QLineEdit>(d, "_soyad_input"), "Tan");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(button(page, "_add_btn"));
    EXPECT_TRUE(prompts.asked().empty());
    // "k77" was typed and 'K77' is looked up: the service number is stored in capitals.
    EXPECT_EQ(database.raw_text("SELECT ad FROM personnel WHERE sicil_no = 'K77'"), QString("Kemal"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);
    EXPECT_EQ(stats_text(page), "Toplam: 4 | Aktif: 3");
    EXPECT_EQ(search->text(), "veli");
}

TEST_F(PersonnelPageTest, CancellingTheAddOrEditDialogLeavesTheSearchResult) {
    PersonnelPage page(database.session(), admin);
    testing::type_text(find_member<QLineEdit>(&page, "_search_input"), "ali");
    testing::click(button(page, "_search_btn"));
    // Both dialogs are cancelled in turn. A reload after either would bring back three rows and
    // the totals line, so the unchanged result line shows that none took place.
    for (const char* b : {"_add_btn", "_edit_btn"}) {
        // Selected again in each round, because editing needs a selected row.
        select_name(page, "Ali Yılmaz");
        testing::when_shown<PersonnelDialog>([](PersonnelDialog* d) { d->reject(); });
        testing::click(button(page, b));
        EXPECT_EQ(column_texts(list_table(page), NAME), QStringList({"Ali Yılmaz"})) << b;
        EXPECT_EQ(stats_text(page), "Sonuç: 1") << b;
    }
}

TEST_F(PersonnelPageTest, EditOpensTheSelectedPersonAndReloadsAfterTheSave) {
    PersonnelPage page(database.session(), admin);
    select_name(page, "Veli Kaya");
    testing::when_shown<PersonnelDialog>([](PersonnelDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Personel Düzenle");
        EXPECT_EQ(find_member<QLineEdit>(d, "_sicil_input")->text(), "S2");
        testing::type_text(find_member<QLineEdit>(d, "_birim_input"), "Muhafız Bölüğü");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(button(page, "_edit_btn"));
    // Read from the database, as the veli object still has the unit it was created with. The table
    // cell below shows that the page has reloaded too.
    EXPECT_EQ(stored(veli.id)->birim, QString("Muhafız Bölüğü"));
    const int row = row_of(list_table(page), NAME, "Veli Kaya");
    EXPECT_EQ(testing::cell_text(list_table(page), row, 4), "Muhafız Bölüğü");
}

// A reader has no write right but may view. The person added after the load serves as a marker: a
// fourth row would betray a reload.
TEST_F(PersonnelPageTest, DoubleClickViewsReadOnlyForEveryRoleAndNeverReloads) {
    const User reader = database.add_user("okur", QString::fromLatin1(UserRole::READER));
    PersonnelPage page(database.session(), reader);
    page.resize(900, 500);
    page.show();
    testing::wait_for_list(page);  // the first showing reads the list
    database.add_personnel("S9", "Bora", "Ak");  // not shown until a reload

    QTableView* t = list_table(page);
    const int row = row_of(t, NAME, "Ali Yılmaz");
    // The rectangle is in coordinates of the viewport, so the mouse events below go to the
    // viewport and not to the table itself.
    const QRect cell = t->visualRect(testing::cell_at(t, row, NAME));
    bool shown = false;
    testing::when_shown<PersonnelDialog>([&](PersonnelDialog* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Personel Detayları");
        EXPECT_EQ(find_member<QLineEdit>(d, "_rutbe_input")->text(), "Yüzbaşı");
        EXPECT_TRUE(find_member<QLineEdit>(d, "_ad_input")->isReadOnly());
        testing::click(find_member<QPushButton>(d, "_cancel_btn"));
    });
    // A real double click starts with an ordinary click, which also selects the row.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    // The expectations about the dialog live in the handler and would be skipped silently if it
    // never opened; this flag makes that a failure.
    EXPECT_TRUE(shown);
    EXPECT_EQ(t->model()->rowCount(), 3);
}

// Deleting keeps the row and only clears is_active. The test answers No, then Yes, then deletes
// the same person once more while already passive.
TEST_F(PersonnelPageTest, DeleteAsksThenMakesThePersonPassiveWithAnAuditEntry) {
    PersonnelPage page(database.session(), admin);
    select_name(page, "Veli Kaya");
    prompts.next_button(QMessageBox::No);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes(),
              std::vector<QString>{"Personel Sil|Bu personeli silmek (pasif yapmak) istediğinizden emin misiniz?"});
    // With No as the default, pressing Enter in the box does not confirm the deletion.
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_TRUE(stored(veli.id)->is_active);

    // Drops the recorded question of the first round, so the next two boxes are counted from zero.
    prompts.clear();
    select_name(page, "Veli Kaya");
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.boxes()[1], "Başarılı|Personel pasif yapıldı.");
    EXPECT_FALSE(stored(veli.id)->is_active);
    const int row = row_of(list_table(page), NAME, "Veli Kaya");
    EXPECT_EQ(testing::cell_text(list_table(page), row, 6), "Pasif");
    // The total stays at 3 because no row is removed; the active count falls from 2 to 1.
    EXPECT_EQ(stats_text(page), "Toplam: 3 | Aktif: 1");
    // The entry is filed under DELETE although the person is only made passive, and it names the
    // service number. The query runs while there is just one such entry.
    EXPECT_EQ(database.raw_text("SELECT details FROM audit_log WHERE action = 'DELETE'"),
              QString("Personnel deactivated: S2"));

    // A passive person made passive again gets one more entry.
    select_name(page, "Veli Kaya");
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|Personel pasif yapıldı.");
    // One entry for each confirmed deletion; the one answered with No left none.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 2);
}

TEST_F(PersonnelPageTest, MakingAHolderPassiveNamesHowManyItemsTheyHoldFirst) {
    const auto category = database.add_category("Tabanca").id;
    // Veli is given three items and B3 is then returned, so the question must say 2. The return
    // names no person: counting the entries that name Veli would still give three.
    for (const char* barcode : {"B1", "B2", "B3"}) {
        const auto item = database.add_item(barcode, category);
        database.add_transaction(item.id, veli.id, QString::fromLatin1(TransactionType::CIKIS),
                                 utils::LocalDateTime(2026, 3, 1, 10, 0), admin.id);
    }
    // One of them came back: two are still held.
    database.add_transaction(database.raw_int("SELECT id FROM equipment WHERE barcode = 'B3'"), std::nullopt,
                             QString::fromLatin1(TransactionType::GIRIS), utils::LocalDateTime(2026, 3, 2, 10, 0),
                             admin.id);
    PersonnelPage page(database.session(), admin);
    select_name(page, "Veli Kaya");
    prompts.next_button(QMessageBox::No);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{
                                   "Personel Sil|Bu personelin üzerinde 2 zimmetli ekipman var; pasif yapılsa da "
                                   "ekipmanlar zimmetinde kalır.\n\nBu personeli silmek (pasif yapmak) istediğinizden "
                                   "emin misiniz?"});
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    // The items do not forbid the deletion, they only change the question. It is the answer No
    // that keeps Veli active.
    EXPECT_TRUE(stored(veli.id)->is_active);
}

TEST_F(PersonnelPageTest, ADeactivationWhoseReloadFailsIsReportedAsDoneThenWarned) {
    PersonnelPage page(database.session(), admin);
    select_name(page, "Veli Kaya");
    // The connection exists only after connect() returns, later than the lambda is made. The
    // lambda therefore holds a shared pointer, through which it can find its own connection and
    // end it.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(list_table(page)->model(), &QAbstractItemModel::modelReset, &page, [&, once] {
        // Ended before anything else, so that a further reset cannot try to rename a table that is
        // already gone.
        QObject::disconnect(*once);
        database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE personnel RENAME TO kept"); });
    });
    // Set only now, with the list loaded and the trap in place: the next model reset belongs to
    // the reload after the stored change, which then finds no table.
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    testing::wait_for_list(page);  // the reload's failure is told when the read ends
    // The order matters: the success is told first, and the failed reload follows as a warning of
    // its own, so a stored change is never presented as a failure.
    EXPECT_EQ(prompts.boxes(),
              (std::vector<QString>{"Personel Sil|Bu personeli silmek (pasif yapmak) istediğinizden emin misiniz?",
                                    "Başarılı|Personel pasif yapıldı.",
                                    "Uyarı|Liste yenilenemedi: no such table: personnel"}));
    // The table needs its old name again before stored() can read from it.
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE kept RENAME TO personnel"); });
    EXPECT_FALSE(stored(veli.id)->is_active);
}

TEST_F(PersonnelPageTest, AFailedDeactivationIsReportedAndLeavesThePersonActive) {
    PersonnelPage page(database.session(), admin);
    // Without this table the audit entry cannot be written. The person must then stay active, so
    // the flag and its entry are stored together or not at all.
    database.session().get_session([](db::Session& s) { s.db().exec("DROP TABLE audit_log"); });
    select_name(page, "Ali Yılmaz");
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Critical);
    EXPECT_TRUE(prompts.last().text.startsWith("Personel silinemedi:\n")) << prompts.last().text.toStdString();
    EXPECT_TRUE(stored(ali.id)->is_active);
    EXPECT_EQ(list_table(page)->model()->rowCount(), 3);
}

TEST_F(PersonnelPageTest, AReaderIsRefusedByTheCodeNotOnlyByTheDisabledButtons) {
    const User reader = database.add_user("okur", QString::fromLatin1(UserRole::READER));
    PersonnelPage page(database.session(), reader);
    select_name(page, "Ali Yılmaz");
    // Enabling the button by hand takes away the first barrier, so the click reaches the page's
    // own check of the right.
    button(page, "_delete_btn")->setEnabled(true);
    // Yes is ready in case a question is asked, so that a missing check would really deactivate
    // Ali and fail the test.
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes().back(), "Uyarı|Bu işlem için yetkiniz yok.");
    EXPECT_TRUE(stored(ali.id)->is_active);
}

TEST_F(PersonnelPageTest, APersonGoneSinceTheLoadIsReportedByTheDialogAndNothingReloads) {
    PersonnelPage page(database.session(), admin);
    // The row must be in the list before the person is removed; otherwise there would be nothing
    // to select.
    testing::wait_for_list(page);
    database.session().get_session([&](db::Session& s) { s.remove(veli); });
    select_name(page, "Veli Kaya");
    testing::click(button(page, "_edit_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Personel bulunamadı."});
    EXPECT_EQ(testing::visible_top_level<PersonnelDialog>(), nullptr);
    // The table still shows three rows while two are stored, because a failed opening does not
    // trigger a reload.
    EXPECT_EQ(list_table(page)->model()->rowCount(), 3);
}

TEST_F(PersonnelPageTest, ActionsOnTheSelectedRowFollowTheSortedOrder) {
    PersonnelPage page(database.session(), admin);
    // Sorting by name gives Ali, Eski, Veli. Eski was stored third but stands in the second row,
    // and the dialog must open S3, the person of the row shown.
    list_table(page)->sortByColumn(NAME, Qt::AscendingOrder);
    select_name(page, "Eski Personel");
    testing::when_shown<PersonnelDialog>([](PersonnelDialog* d) {
        EXPECT_EQ(find_member<QLineEdit>(d, "_sicil_input")->text(), "S3");
        d->reject();
    });
    testing::click(button(page, "_view_btn"));
}

}  // namespace
}  // namespace varnolek::ui::pages

namespace varnolek::ui::pages {
namespace {

TEST_F(PersonnelPageTest, TheMainWindowShowsThisPageLoadedAsItsPersonnelSlot) {
    MainWindow window(load_config(), database.session(), admin);
    auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The cast gives null if another kind of page sits at index 1, so this pins both the position
    // and the type.
    auto* page = qobject_cast<PersonnelPage*>(stack->widget(1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("pageId").toString(), "personnel");
    // Nothing in the test refreshes the page, so the totals show that it is loaded inside the
    // window.
    EXPECT_EQ(stats_text(*page), "Toplam: 3 | Aktif: 2");
}

}  // namespace
}  // namespace varnolek::ui::pages
