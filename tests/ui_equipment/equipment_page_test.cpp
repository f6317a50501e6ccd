/*
 * Drives the equipment page through its own widgets, against a test database, and checks the rows,
 * counts line, prompts and stored records that result. The fixture stores four items before a test
 * body runs; a test then builds a page on the same session, clicks buttons, types or changes
 * filters, and compares the table by column. Message box answers and dialog handlers are set up
 * before the click that needs them, because the prompt or dialog is dealt with inside that click.
 * Tests often change the database directly while a page is open: the page keeps its old rows until
 * it reloads, so the row count tells whether an action reloaded it.
 */
#include "varnolek/ui/pages/equipment_page.h"

#include "tests/support/other_screen.h"
#include "tests/support/program_look.h"
#include "tests/support/prompt_hook.h"
#include "tests/ui_equipment/equipment_fixture.h"
#include "varnolek/config.h"
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/main_window.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek::ui::pages {
namespace {

using namespace db::models;
using dialogs::EquipmentDialog;
using testing::column_texts;
using testing::find_member;
using testing::list_table;
using testing::row_of;
using testing::stats_text;

// Column 0 holds the hidden ID, so the barcode is the first column the user sees. Column numbers
// here are those of the model and count the hidden one.
constexpr int BARCODE = 1;

// These helpers look a widget up by the name of the page's member, given as a string. Renaming
// such a member therefore shows up when the tests run, not when they are compiled.
QPushButton* button(const EquipmentPage& p, const char* member) { return find_member<QPushButton>(&p, member); }
QComboBox* filter(const EquipmentPage& p, const char* member) { return find_member<QComboBox>(&p, member); }
QLineEdit* search(const EquipmentPage& p) { return find_member<QLineEdit>(&p, "_search_input"); }
// Picks the row by its barcode text instead of its number, so a test keeps its meaning when the
// order or number of rows changes.
void select_barcode(const EquipmentPage& p, const QString& barcode) { testing::select_row_reading(p, BARCODE, barcode); }

// The items are member initialisers: they are stored after the base class has stored the
// categories whose ids they use, and before any page exists. Each has a different status and just
// one is active, so the counts line starts from "Toplam: 4 | Aktif: 1". A test that adds active
// items has to raise both numbers.
class EquipmentPageTest : public testing::EquipmentTest {
protected:
    // Barcode order: A-1 (Tabanca, aktif), B-2 (Telsiz, arizali), C-3 (Tabanca, hurda), D-4 (Diğer, kayip).
    Equipment a1 = database.add_item("A-1", tabanca.id, "aktif", QStringLiteral("Glock"), QStringLiteral("17"));
    // The last three items cover the gaps in brand and model: B-2 has only a model, C-3 only a
    // brand and D-4 neither. The Marka/Model column has to cope with each of them.
    Equipment b2 = database.add_item("B-2", telsiz.id, "arizali", std::nullopt, QStringLiteral("XTS"));
    Equipment c3 = database.add_item("C-3", tabanca.id, "hurda", QStringLiteral("Sarsılmaz"));
    Equipment d4 = database.add_item("D-4", diger.id, "kayip");

    // Changes the fixture's copy first and then writes that copy, so the member and its stored row
    // stay equal. Call it before the page is built; an open page shows the change only after a
    // reload.
    void set(Equipment& item, const std::function<void(Equipment&)>& change) {
        change(item);
        database.session().get_session([&](db::Session& s) { s.update(item); });
    }
};

// Marka/Model and Konum share the width the other columns leave, by what their texts need: at the
// width the main window leaves the page on a 1024 pixel screen a long name is shown whole beside
// a short place, and both grow when the window is widened.
TEST_F(EquipmentPageTest, ALongNameIsShownWholeBesideAShortPlaceAndBothGrowWithTheWindow) {
    // The widths checked below hold for that screen only. In other runs the test ends here and
    // counts as passed without having checked anything.
    if (!testing::runs_on(testing::SCREEN_1024)) return;
    // A named object, so it lasts until the test ends. It is declared before the page and so
    // outlives it, which keeps the look in place for every width measured.
    const testing::ProgramLook look;
    set(a1, [](Equipment& e) {
        // Gives A-1 the long text "Sarsılmaz SAR 9 T" in column 3 against the short "Depo 1" in
        // column 5, so an even split of the free width would not be what the texts need.
        e.marka = QStringLiteral("Sarsılmaz");
        e.model = QStringLiteral("SAR 9 T");
        e.konum = QStringLiteral("Depo 1");
    });
    EquipmentPage page(database.session(), admin);
    page.resize(788, 600);
    page.show();
    testing::wait_for_list(page);
    settle();
    QTableView* t = list_table(page);
    // QTableView makes sizeHintForColumn protected, while its base class QAbstractItemView has it
    // public. Calling through the base pointer is what lets the test ask for the width a column's
    // contents need.
    const QAbstractItemView* view = t;
    // Reads the widths anew at each call: first is Marka/Model, second is Konum. The result is a
    // pair of plain numbers, so one kept from before a resize does not change with the table.
    const auto widths = [&] { return std::pair(t->columnWidth(3), t->columnWidth(5)); };
    // The visible columns fit when their widths add up to no more than the viewport. A larger sum
    // would mean that part of the table can be reached only by scrolling sideways.
    const auto in_view = [&] {
        int total = 0;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            if (!t->isColumnHidden(c)) total += t->columnWidth(c);
        return total <= t->viewport()->width();
    };
    EXPECT_GE(widths().first, view->sizeHintForColumn(3)) << "Marka/Model whole";
    EXPECT_GE(widths().second, view->sizeHintForColumn(5)) << "Konum whole";
    EXPECT_TRUE(in_view()) << "no column pushed out of view";

    // Has to be taken before the resize, as it is what the wider page is compared with. The page
    // then gains 392 pixels (1180 - 788), which the two text columns are to share.
    const auto narrow = widths();
    page.resize(1180, 600);
    settle();
    EXPECT_GT(widths().first, narrow.first);
    EXPECT_GT(widths().second, narrow.second);
    EXPECT_TRUE(in_view());
    EXPECT_EQ(t->columnWidth(BARCODE), 130) << "the other columns keep their widths";
}

// Checks the whole table cell by cell, then the filter captions and the buttons of a page on which
// nothing has been selected. The expected lists are in barcode order, which is also the order in
// which the page first shows its rows.
TEST_F(EquipmentPageTest, ListsEveryItemWithItsCellsAndTheCountsLine) {
    set(a1, [](Equipment& e) {
        e.seri_no = QStringLiteral("SN-1");
        e.konum = QStringLiteral("Depo 1");
    });
    set(b2, [](Equipment& e) {
        // B-2 stores empty strings here, while C-3 and D-4 keep what they were created with. All
        // of them must read "-" in the table, so an empty text is shown like a missing one.
        e.seri_no = QStringLiteral("");
        e.konum = QStringLiteral("");
    });
    for (const char* name : {"Şarjör", "Kılıf", "Fener"}) database.add_accessory(a1.id, name);
    // A status outside the four that have captions. The cell shows the stored word as it is, and
    // the item raises the total to 5 but leaves the active count at 1.
    const Equipment odd = database.add_item("E-5", diger.id, "bakimda");

    EquipmentPage page(database.session(), admin);
    QTableView* t = list_table(page);
    EXPECT_EQ(testing::header_texts(t), QStringList({"ID", "Barkod", "Kategori", "Marka/Model", "Seri No", "Konum", "Durum", "Aksesuar"}));
    EXPECT_TRUE(t->isColumnHidden(0));
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(t->isSortingEnabled());

    EXPECT_EQ(column_texts(t, BARCODE), QStringList({"A-1", "B-2", "C-3", "D-4", "E-5"}));
    EXPECT_EQ(column_texts(t, 0), QStringList({QString::number(a1.id), QString::number(b2.id), QString::number(c3.id),
                                               QString::number(d4.id), QString::number(odd.id)}));
    EXPECT_EQ(column_texts(t, 2), QStringList({"Tabanca", "Telsiz", "Tabanca", "Diğer", "Diğer"}));
    // Brand and model are joined by one blank, and a single one stands alone with no stray blank.
    // With neither, the barcode takes their place, so the cell is not left empty: D-4 and E-5 show
    // their own codes.
    EXPECT_EQ(column_texts(t, 3), QStringList({"Glock 17", "XTS", "Sarsılmaz", "D-4", "E-5"}));
    EXPECT_EQ(column_texts(t, 4), QStringList({"SN-1", "-", "-", "-", "-"}));
    EXPECT_EQ(column_texts(t, 5), QStringList({"Depo 1", "-", "-", "-", "-"}));
    EXPECT_EQ(column_texts(t, 6), QStringList({"Aktif", "Arızalı", "Hurda", "Kayıp", "bakimda"}));
    EXPECT_EQ(column_texts(t, 7), QStringList({"3", "0", "0", "0", "0"}));
    // One colour for each row in barcode order: active, faulty, scrapped, lost. The loop stops
    // before row 4, whose unknown status is checked on its own.
    const QColor colours[] = {QColor(Qt::darkGreen), QColor(Qt::darkYellow), QColor(Qt::gray), QColor(Qt::red)};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(testing::cell_at(t, r, 6).data(Qt::ForegroundRole).value<QColor>(), colours[r]) << r;
    EXPECT_FALSE(testing::cell_at(t, 4, 6).data(Qt::ForegroundRole).isValid());  // unknown status: the table's colour
    EXPECT_EQ(testing::cell_at(t, 0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(testing::cell_at(t, 0, 3).data(Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(stats_text(page), "Toplam: 5 | Aktif: 1");

    EXPECT_EQ(filter(page, "_category_filter")->currentText(), "Tümü");
    QStringList categories;
    for (int i = 0; i < filter(page, "_category_filter")->count(); ++i)
        categories << filter(page, "_category_filter")->itemText(i);
    // "Tümü" stands first and the categories follow by name, although the fixture stored them in
    // another order.
    EXPECT_EQ(categories, QStringList({"Tümü", "Diğer", "Tabanca", "Telsiz"}));
    for (const char* b : {"_view_btn", "_edit_btn", "_barcode_btn", "_delete_btn"})
        EXPECT_FALSE(button(page, b)->isEnabled()) << b;
    EXPECT_TRUE(prompts.asked().empty());
}

// Only the items are removed, so the page still has categories to offer. Both numbers must then
// read 0 instead of being left blank.
TEST_F(EquipmentPageTest, AnEmptyInventoryShowsZeroes) {
    database.session().get_session([](db::Session& s) { s.db().exec("DELETE FROM equipment"); });
    EquipmentPage page(database.session(), admin);
    EXPECT_EQ(list_table(page)->model()->rowCount(), 0);
    EXPECT_EQ(stats_text(page), "Toplam: 0 | Aktif: 0");
}

// One row of the filter table. The three inputs apply together, and expected holds the barcodes in
// the order shown. The name becomes part of the test's name, so it must be unique and made of
// letters and digits, without blanks or dashes.
struct FilterCase {
    const char* name;
    QString category;  // filter caption
    QString status;    // filter caption
    QString query;     // typed, not submitted: a filter change applies it
    QStringList expected;
};
// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes instead of by name.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// The page fixture already derives from GoogleTest's Test class, so only the parameter interface
// is added. TestWithParam would bring in Test a second time.
class EquipmentFilters : public EquipmentPageTest, public ::testing::WithParamInterface<FilterCase> {};

// The added A-2 makes two active items, and that count stays at 2 in every case: filters change
// the total but not the active number. With "Telsiz" and "Aktif" nothing matches, and the line
// reads "Toplam: 0 | Aktif: 2".
TEST_P(EquipmentFilters, NarrowTheTableButNotTheActiveCount) {
    const FilterCase& c = GetParam();
    database.add_item("A-2", tabanca.id, "aktif");
    EquipmentPage page(database.session(), admin);
    testing::type_text(search(page), c.query);
    filter(page, "_category_filter")->setCurrentText(c.category);
    filter(page, "_status_filter")->setCurrentText(c.status);
    // A change back and forth of the status makes sure the typed text is applied by a filter change.
    const int status_index = filter(page, "_status_filter")->currentIndex();
    // Setting the index a combo box already has sends no change signal, so the index must really
    // move. From 0 it goes to 1 and back, from any other it goes to 0 and back, and the last
    // change leaves the status of the case in force.
    filter(page, "_status_filter")->setCurrentIndex(status_index == 0 ? 1 : 0);
    filter(page, "_status_filter")->setCurrentIndex(status_index);
    EXPECT_EQ(column_texts(list_table(page), BARCODE), c.expected);
    EXPECT_EQ(stats_text(page), QStringLiteral("Toplam: %1 | Aktif: 2").arg(c.expected.size()));
}

// The search ignores case ("glock" finds Glock) and looks at brand, model and barcode. Blanks
// alone count as no search. An underscore stands for any one character, as in SQL's LIKE, so "_-2"
// finds both A-2 and B-2 although neither contains an underscore.
INSTANTIATE_TEST_SUITE_P(
    Cases, EquipmentFilters,
    ::testing::Values(FilterCase{"Everything", "Tümü", "Tümü", "", {"A-1", "A-2", "B-2", "C-3", "D-4"}},
                      FilterCase{"Category", "Tabanca", "Tümü", "", {"A-1", "A-2", "C-3"}},
                      FilterCase{"Status", "Tümü", "Arızalı", "", {"B-2"}},
                      FilterCase{"CategoryAndStatus", "Tabanca", "Hurda", "", {"C-3"}},
                      FilterCase{"NothingMatches", "Telsiz", "Aktif", "", {}},
                      FilterCase{"SearchBrandCaseFolded", "Tümü", "Tümü", "glock", {"A-1"}},
                      FilterCase{"SearchModel", "Tümü", "Tümü", "xts", {"B-2"}},
                      FilterCase{"SearchBarcodeWithinStatus", "Tümü", "Aktif", "a-", {"A-1", "A-2"}},
                      FilterCase{"BlanksAreNoSearch", "Tabanca", "Tümü", "   ", {"A-1", "A-2", "C-3"}},
                      FilterCase{"UnderscoreIsAWildcard", "Tümü", "Tümü", "_-2", {"A-2", "B-2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both ways to submit, Enter and the search button. Clearing the box counts as typing too:
// the one row found by "glock" stays until the next submit.
TEST_F(EquipmentPageTest, TypingReloadsNothingUntilTheSearchIsSubmitted) {
    EquipmentPage page(database.session(), admin);
    testing::wait_for_list(page);
    testing::type_text(search(page), "glock");
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);
    testing::press_enter(search(page));
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"A-1"}));
    search(page)->clear();
    EXPECT_EQ(list_table(page)->model()->rowCount(), 1);
    testing::type_text(search(page), "sarsılmaz");
    testing::click(button(page, "_search_btn"));
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"C-3"}));
    // C-3 is scrapped, so the 1 after "Aktif" is not the row shown. It is A-1, counted although
    // the search hides it.
    EXPECT_EQ(stats_text(page), "Toplam: 1 | Aktif: 1");
}

// Text put in with insert obeys the line edit's length limit just as typed text does, so the first
// 100 of 150 characters remain. The letter takes two bytes in UTF-8, which shows that the limit
// counts characters and not bytes.
TEST_F(EquipmentPageTest, APastedSearchKeepsTheLengthASearchCanHave) {
    EquipmentPage page(database.session(), admin);
    search(page)->insert(QString(150, u'İ'));
    EXPECT_EQ(search(page)->text(), QString(100, u'İ'));
}

TEST_F(EquipmentPageTest, RefreshKeepsTheChosenCategoryWhileItExists) {
    EquipmentPage page(database.session(), admin);
    auto* category = filter(page, "_category_filter");
    category->setCurrentText("Diğer");
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"D-4"}));
    // "Bir Yeni" sorts before "Diğer" and moves it from index 1 to 2. A refresh that restored the
    // old index would now choose the wrong category. The count becomes 5: "Tümü" and four
    // categories.
    database.add_category(QStringLiteral("Bir Yeni"));
    database.add_item("D-5", diger.id);
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(category->currentText(), "Diğer");
    EXPECT_EQ(category->count(), 5);
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"D-4", "D-5"}));

    database.session().get_session([&](db::Session& s) {
        // The items go first because they refer to the category. Once it is gone, the choice falls
        // back to "Tümü" and the table shows all that is left, without a prompt.
        s.db().exec("DELETE FROM equipment WHERE category_id = " + std::to_string(diger.id));
        s.remove(diger);
    });
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(category->currentText(), "Tümü");
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"A-1", "B-2", "C-3"}));
    EXPECT_TRUE(prompts.asked().empty());
}

// Runs once for each role in the shared table. Viewing and printing a label need only a selected
// row, editing and deleting need the write right as well, and adding items or managing categories
// needs the right but no row.
TEST_F(EquipmentPageTest, RowButtonsFollowTheSelectionAndTheWriteRight) {
    for (const testing::RoleCase c : testing::ROLE_CASES) {
        SCOPED_TRACE(c.role);
        const User user = user_of_role(c.role);
        EquipmentPage page(database.session(), user);
        select_barcode(page, "B-2");
        EXPECT_TRUE(button(page, "_view_btn")->isEnabled());
        EXPECT_TRUE(button(page, "_barcode_btn")->isEnabled());
        EXPECT_EQ(button(page, "_edit_btn")->isEnabled(), c.can_write);
        EXPECT_EQ(button(page, "_delete_btn")->isEnabled(), c.can_write);
        // The header's writing buttons too; a disabled one says why.
        for (const char* b : {"_add_btn", "_category_btn", "_edit_btn", "_delete_btn"}) {
            EXPECT_EQ(button(page, b)->toolTip(), c.can_write ? QString() : QStringLiteral("Bu işlem için yetkiniz yok."))
                << b;
        }
        for (const char* b : {"_add_btn", "_category_btn"}) EXPECT_EQ(button(page, b)->isEnabled(), c.can_write) << b;
        EXPECT_TRUE(button(page, "_batch_label_btn")->isEnabled());
        // Losing the selection has to switch the row buttons off again, also for a role that may
        // write.
        list_table(page)->clearSelection();
        for (const char* b : {"_view_btn", "_edit_btn", "_barcode_btn", "_delete_btn"})
            EXPECT_FALSE(button(page, b)->isEnabled()) << b;
    }
}

// A disabled button ignores clicks, so each one is enabled by hand to reach its handler. The
// handler must check the right itself and answer with the warning alone; for deleting, this means
// that not even the question is asked.
TEST_F(EquipmentPageTest, AReaderIsRefusedEditingAndDeletingInCodeToo) {
    const User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    EquipmentPage page(database.session(), reader);
    select_barcode(page, "D-4");
    for (const char* b : {"_edit_btn", "_delete_btn", "_add_btn", "_category_btn"}) {
        SCOPED_TRACE(b);
        // Cleared in every round, so the comparison below sees only the box that belongs to this
        // button.
        prompts.clear();
        button(page, b)->setEnabled(true);
        testing::click(button(page, b));
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu işlem için yetkiniz yok."}));
    }
    EXPECT_TRUE(stored(d4.id));
    EXPECT_EQ(item_count(), 4);
}

TEST_F(EquipmentPageTest, TheSelectedIdFollowsTheRowShownAfterTheUserSorts) {
    EquipmentPage page(database.session(), admin);
    page.resize(1000, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QHeaderView* header = list_table(page)->horizontalHeader();
    // Ten pixels into the section keeps the click away from its border, where a press would start
    // resizing the column instead of sorting by it.
    const QPoint barcode_header(header->sectionViewportPosition(BARCODE) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, barcode_header);
    // Whether the first click sorts up or down depends on the sort already in force. If A-1 is
    // still on top the order is ascending, and a second click reverses it.
    if (testing::cell_text(list_table(page), 0, BARCODE) == "A-1")
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, barcode_header);
    ASSERT_EQ(column_texts(list_table(page), BARCODE), QStringList({"D-4", "C-3", "B-2", "A-1"}));
    // In descending order row 1 is C-3, while in the order of loading it was B-2. Taking the row
    // number as an index into the loaded items would open the wrong one.
    list_table(page)->selectRow(1);

    bool shown = false;
    testing::when_shown<EquipmentDialog>([&shown](EquipmentDialog* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Ekipman Detayları");
        EXPECT_EQ(find_member<QLineEdit>(d, "_barcode_input")->text(), "C-3");
        d->reject();
    });
    // A double-click reaches the same handler as "Görüntüle".
    const QRect cell = list_table(page)->visualRect(testing::cell_at(list_table(page), 1, BARCODE));
    // The view reports a double-click only for the cell that took the press before it, so a plain
    // click on the same cell comes first.
    QTest::mouseClick(list_table(page)->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list_table(page)->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(shown);
    EXPECT_EQ(testing::cell_text(list_table(page), 1, BARCODE), "C-3");
}

// A count sorts by its value, and the user's sort stays through a reload.
TEST_F(EquipmentPageTest, CountsSortByTheirValueAndTheSortStaysThroughAReload) {
    // Adds 446 active items to the fixture's four, which gives 450 rows and, with A-1, 447 active
    // ones. The number is padded to three digits, so 7 becomes "L-007" and each barcode is unique.
    database.session().get_session([&](db::Session& s) {
        for (int i = 0; i < 446; ++i) {
            Equipment e;
            e.barcode = QString("L-%1").arg(i, 3, 10, QLatin1Char('0'));
            e.category_id = diger.id;
            e.durum = QStringLiteral("aktif");
            s.add(e);
        }
    });
    // Ten and nine are the smallest counts that tell the two ways of sorting apart: descending by
    // value puts 10 first, descending as text would put "9" above "10".
    for (int i = 0; i < 10; ++i) database.add_accessory(a1.id, "Parça");
    for (int i = 0; i < 9; ++i) database.add_accessory(b2.id, "Parça");
    EquipmentPage page(database.session(), admin);
    page.resize(1000, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.wait_for_list();
    QTableView* t = list_table(page);
    EXPECT_EQ(stats_text(page), "Toplam: 450 | Aktif: 447");
    EXPECT_EQ(t->model()->rowCount(), 450);

    const int accessories = 7;
    t->sortByColumn(accessories, Qt::DescendingOrder);
    EXPECT_EQ(column_texts(t, accessories).mid(0, 3), QStringList({"10", "9", "0"}));
    // Only two barcodes are compared, because every other row has 0 accessories and the order
    // among equal counts is not what is tested.
    EXPECT_EQ(column_texts(t, BARCODE).mid(0, 2), QStringList({"A-1", "B-2"}));
    testing::click(button(page, "_refresh_btn"));
    EXPECT_EQ(column_texts(list_table(page), accessories).mid(0, 3), QStringList({"10", "9", "0"}));
    EXPECT_EQ(list_table(page)->horizontalHeader()->sortIndicatorSection(), accessories);
}

// Ten years of a unit's inventory: the scroll bar covers every row, so that dragging it to the
// bottom shows the last item, and Ctrl+End reaches it in one press.
TEST_F(EquipmentPageTest, EightyThousandItemsScrollToTheLastRow) {
    database.session().get_session([&](db::Session& s) {
        // One statement writes all the rows, which is far quicker than adding them one at a time.
        // The recursion starts at 1 and ends with 79996, which together with the fixture's four
        // makes 80000. Raw SQL has to fill the remaining columns itself, among them the empty JSON
        // object.
        SQLite::Statement fill(s.db(),
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 79996) "
                               "INSERT INTO equipment (barcode, category_id, durum, dynamic_fields, created_at, updated_at) "
                               "SELECT printf('Z-%05d', i), ?, 'aktif', '{}', '2026-01-15 10:00:00', "
                               "'2026-01-15 10:00:00' FROM n");
        fill.bind(1, static_cast<std::int64_t>(diger.id));
        fill.exec();
    });
    ASSERT_EQ(item_count(), 80000);
    EquipmentPage page(database.session(), admin);
    testing::show_whole_list(page, QSize(1000, 500));
    QTableView* t = list_table(page);
    EXPECT_EQ(t->model()->rowCount(), 80000);
    const int lowest = testing::lowest_row_after_dragging_to_the_end(t);
    // Rows count from 0, so the last of 80000 is 79999. The padded numbers make text order equal
    // to number order and "Z" sorts after the fixture's barcodes, so that row must be Z-79996.
    EXPECT_EQ(lowest, 79999);
    EXPECT_EQ(testing::cell_text(t, lowest, BARCODE), "Z-79996");

    // Back at the top, one Ctrl+End goes to the last row.
    t->verticalScrollBar()->setSliderPosition(0);
    // The key press below goes to whichever widget has the focus, as a real one would, so the
    // table must take the focus first.
    t->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t->currentIndex().row(), 79999);
    EXPECT_EQ(testing::cell_text(t, t->currentIndex().row(), BARCODE), "Z-79996");
}

// Enabling the buttons by hand leads straight into handlers that have no row to work on. They must
// return quietly: the delete button, for one, may not even ask its question.
TEST_F(EquipmentPageTest, RowActionsWithoutASelectionDoNothing) {
    EquipmentPage page(database.session(), admin);
    for (const char* b : {"_view_btn", "_edit_btn", "_barcode_btn", "_delete_btn"}) {
        button(page, b)->setEnabled(true);
        testing::click(button(page, b));
    }
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(item_count(), 4);
}

TEST_F(EquipmentPageTest, AddingReloadsOnlyWhenTheDialogSaves) {
    EquipmentPage page(database.session(), admin);
    testing::wait_for_list(page);
    database.add_item("Z-9", diger.id);  // stored behind the page's back: shown only after a reload

    testing::when_shown<EquipmentDialog>([](EquipmentDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Yeni Ekipman");
        d->reject();
    });
    testing::click(button(page, "_add_btn"));
    // Still 4, so a cancelled dialog caused no reload; otherwise Z-9 would have appeared. After
    // the save below both new items show up.
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);

    testing::when_shown<EquipmentDialog>([](EquipmentDialog* d) {
        testing::type_text(find_member<QLineEdit>(d, "_barcode_input"), "n-1");
        find_member<QComboBox>(d, "_category_combo")->setCurrentText("Diğer");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(button(page, "_add_btn"));
    // The barcode was typed as "n-1" but is listed as "N-1", so it is put into capitals on the way
    // to the table. The three active items are A-1, Z-9 and N-1, the last two having been given no
    // status by the test.
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"A-1", "B-2", "C-3", "D-4", "N-1", "Z-9"}));
    EXPECT_EQ(stats_text(page), "Toplam: 6 | Aktif: 3");
}

TEST_F(EquipmentPageTest, EditingReloadsWhenSavedAndViewingNever) {
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "B-2");
    testing::when_shown<EquipmentDialog>([](EquipmentDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Ekipman Düzenle");
        find_member<QComboBox>(d, "_status_combo")->setCurrentText("Aktif");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(button(page, "_edit_btn"));
    EXPECT_EQ(testing::cell_text(list_table(page), row_of(list_table(page), BARCODE, "B-2"), 6), "Aktif");
    EXPECT_EQ(stats_text(page), "Toplam: 4 | Aktif: 2");

    // Z-9 again serves as a probe: as long as the table has 4 rows, neither viewing nor a
    // cancelled edit has reloaded it.
    database.add_item("Z-9", diger.id);
    select_barcode(page, "A-1");
    testing::when_shown<EquipmentDialog>([](EquipmentDialog* d) { d->reject(); });
    testing::click(button(page, "_view_btn"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);
    testing::when_shown<EquipmentDialog>([](EquipmentDialog* d) { d->reject(); });
    testing::click(button(page, "_edit_btn"));
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);
}

// The dialog is closed with reject and the page still reloads, unlike after a cancelled edit. Both
// the filter, now "Tümü" and four categories, and the table, now five rows, pick up what was
// stored meanwhile.
TEST_F(EquipmentPageTest, ClosingTheCategoryDialogAlwaysReloads) {
    EquipmentPage page(database.session(), admin);
    database.add_category(QStringLiteral("Bir Yeni"));
    database.add_item("Z-9", diger.id);
    testing::when_shown<dialogs::CategoryManagementDialog>([](dialogs::CategoryManagementDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Kategori Yönetimi");
        d->reject();
    });
    testing::click(button(page, "_category_btn"));
    EXPECT_EQ(filter(page, "_category_filter")->count(), 5);
    EXPECT_EQ(list_table(page)->model()->rowCount(), 5);
}

TEST_F(EquipmentPageTest, DeletingAsksFirstAndRemovesTheItemWithItsAccessories) {
    database.add_accessory(d4.id, "Kılıf");
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "D-4");

    // Cancel is not among the buttons offered, yet it must keep the item as No does: only an
    // explicit Yes deletes.
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        prompts.next_button(answer);
        testing::click(button(page, "_delete_btn"));
    }
    // Unanswered, the question takes its default: No.
    testing::click(button(page, "_delete_btn"));
    ASSERT_EQ(prompts.asked().size(), 3u);
    const auto& question = prompts.asked()[0];
    EXPECT_EQ(question.kind, prompts::Kind::Question);
    EXPECT_EQ(question.title, "Ekipman Sil");
    EXPECT_EQ(question.text,
              "Bu ekipmanı silmek istediğinizden emin misiniz?\n\nNot: İşlem geçmişi olan ekipmanlar silinemez.");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.default_button, QMessageBox::No);
    EXPECT_TRUE(stored(d4.id));

    // Drops the three earlier questions, so that the next comparison covers exactly one deletion:
    // the question, then the report of success.
    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Ekipman Sil|Bu ekipmanı silmek istediğinizden emin misiniz?\n\n"
                                                     "Not: İşlem geçmişi olan ekipmanlar silinemez.",
                                                     "Başarılı|Ekipman silindi."}));
    EXPECT_FALSE(stored(d4.id));
    // The accessory added above was the only one stored, so 0 means that it went with its item.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"A-1", "B-2", "C-3"}));
    const auto entries = audit(QStringLiteral("equipment"));
    // One entry in all: the three refused attempts left no trace in the audit table.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "DELETE");
    EXPECT_EQ(entries[0].record_id, d4.id);
    EXPECT_EQ(entries[0].details, "Equipment deleted: D-4");
}

// A single transaction is enough to protect an item. Yes is answered, so the refusal comes after
// the question and not instead of it, and nothing is written to the audit table.
TEST_F(EquipmentPageTest, AnItemWithHistoryIsRefusedAndStays) {
    const Personnel ali = database.add_personnel("S1");
    database.add_transaction(a1.id, ali.id, QStringLiteral("CIKIS"), utils::LocalDateTime(2026, 3, 1, 9, 0, 0), admin.id);
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "A-1");
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Uyarı");
    EXPECT_EQ(prompts.last().text,
              "Bu ekipman silinemez: İşlem geçmişi mevcut. Durumunu 'Hurda' veya 'Kayıp' olarak değiştirin.");
    EXPECT_TRUE(stored(a1.id));
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());
}

TEST_F(EquipmentPageTest, DeletingAnItemAlreadyGoneReloadsAndReportsSuccess) {
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "C-3");
    // Removed behind the page's back, so the row is still shown and selected when delete is
    // pressed. The wanted result is already there, hence the report of success and the reload that
    // drops the row.
    database.session().get_session([&](db::Session& s) { s.remove(c3); });
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|Ekipman silindi.");
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"A-1", "B-2", "D-4"}));
}

TEST_F(EquipmentPageTest, AFailedDeletionIsShownWithItsPrefix) {
    database.session().get_session([](db::Session& s) {
        // The trigger makes SQLite abort any delete on this table with the given message. That is
        // a failure the page cannot foresee, and its text has to reach the user after the page's
        // own first line.
        s.db().exec("CREATE TRIGGER keep BEFORE DELETE ON equipment BEGIN SELECT RAISE(ABORT, 'silme engellendi'); END");
    });
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "B-2");
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(page, "_delete_btn"));
    EXPECT_EQ(prompts.boxes().back(), "Hata|Ekipman silinemedi:\nsilme engellendi");
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    EXPECT_TRUE(stored(b2.id));
    // An audit entry left here would record a deletion that did not happen, so a failed delete
    // must leave neither change behind.
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());
}

// The label button reads the search box as it stands, without a submit. The text matches no item,
// so a notice takes the place of a label dialog with nothing in it.
TEST_F(EquipmentPageTest, LabelSheetsWithNothingSelectedByTheFiltersSaySo) {
    EquipmentPage page(database.session(), admin);
    testing::wait_for_list(page);
    testing::type_text(search(page), "yok-böyle");
    testing::click(button(page, "_batch_label_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Bilgi|Etiket basılacak ekipman bulunamadı."}));
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Information);
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);  // the typed text was never submitted
}

TEST_F(EquipmentPageTest, LabelSheetsAreForWhatTheFiltersAndTheTypedTextSelectNow) {
    struct Case {
        const char* name;
        QString status, query;
        QStringList expected;  // barcodes of the labels, in order
    };
    const Case cases[] = {
        {"typed, not submitted", "Tümü", "a-1", {"A-1"}},
        {"blanks are no search", "Tümü", "   ", {"A-1", "B-2", "C-3", "D-4"}},
        {"status with a search", "Hurda", "sars", {"C-3"}},
    };
    EquipmentPage page(database.session(), admin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter(page, "_status_filter")->setCurrentText(c.status);
        // Taken after the status change, which reloads the table, and before the typing, which
        // does not. Any later difference could then come only from the label button.
        const int rows_before = list_table(page)->model()->rowCount();
        testing::type_text(search(page), c.query);
        QStringList labels;
        testing::when_shown<dialogs::LabelPrintDialog>([&labels](dialogs::LabelPrintDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Toplu Etiket Basımı");
            // The dialog's own list of labels is read before it is closed. If the dialog did not
            // open, labels would stay empty and the comparison would fail, as no case expects an
            // empty list.
            for (const auto& item : d->_build_items()) labels << item.barcode;
            d->reject();
        });
        testing::click(button(page, "_batch_label_btn"));
        EXPECT_EQ(labels, c.expected);
        EXPECT_EQ(list_table(page)->model()->rowCount(), rows_before);  // the page is not reloaded
    }
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(EquipmentPageTest, TheBarcodeLabelIsForTheSelectedItemAndNothingWhenItIsGone) {
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "C-3");
    bool shown = false;
    testing::when_shown<dialogs::BarcodeDialog>([&shown](dialogs::BarcodeDialog* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Barkod - C-3");
        EXPECT_TRUE(find_member<QLabel>(d, "_info_label")->text().contains("Tabanca"));
        d->reject();
    });
    testing::click(button(page, "_barcode_btn"));
    EXPECT_TRUE(shown);

    // The page still has C-3 selected when the button is pressed again. The handler must notice
    // that the item is gone and stop there: no dialog, no prompt and no reload, so the old row
    // remains and the count is still 4.
    database.session().get_session([&](db::Session& s) { s.remove(c3); });
    testing::click(button(page, "_barcode_btn"));
    // Lets pending events run, so a dialog opened with a delay would be visible before the test
    // states that there is none.
    QApplication::processEvents();
    EXPECT_EQ(testing::visible_top_level<dialogs::BarcodeDialog>(), nullptr);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(list_table(page)->model()->rowCount(), 4);
}

// Here the user asked for the reload itself, so its failure is an error box. The tests further
// down, where a reload merely follows other work, expect a warning instead.
TEST_F(EquipmentPageTest, AFailedReloadIsReportedAndThePageStaysUsable) {
    EquipmentPage page(database.session(), admin);
    testing::wait_for_list(page);
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE equipment RENAME TO kept"); });
    testing::click(button(page, "_refresh_btn"));
    testing::wait_for_list(page);  // the list is read on a worker: its failure is shown when it ends
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    EXPECT_TRUE(prompts.last().text.startsWith("Ekipman listesi yüklenemedi:\n"));
    EXPECT_TRUE(list_table(page)->isSortingEnabled());
    // Gives the table its name back, so the next read can succeed on the same page without
    // building a new one.
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE kept RENAME TO equipment"); });
    filter(page, "_status_filter")->setCurrentText("Hurda");  // filter signals still connected
    EXPECT_EQ(column_texts(list_table(page), BARCODE), QStringList({"C-3"}));
}

TEST_F(EquipmentPageTest, TheMainWindowShowsThisPageInTheEquipmentSlot) {
    MainWindow window(load_config(), database.session(), admin);
    auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The cast gives null when another kind of page sits at index 2, so moving pages within the
    // window's stack fails here instead of crashing further down.
    auto* page = qobject_cast<EquipmentPage*>(stack->widget(2));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("pageId").toString(), "equipment");
    EXPECT_EQ(list_table(*page)->model()->rowCount(), 4);
}

// ---- a reload that fails after a commit ----

// Renames the category table, which every reload of the page reads first.
void break_reloads(testing::TestDatabase& database) {
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE equipment_categories RENAME TO kept"); });
}

// Saving and reloading are separate steps: once the item is committed, a failing reload may only
// warn. An error here would lead the user to enter the same item again.
TEST_F(EquipmentPageTest, AStoredItemWhoseReloadFailsIsNoFailedSave) {
    EquipmentPage page(database.session(), admin);
    testing::when_shown<EquipmentDialog>([&](EquipmentDialog* d) {
        testing::type_text(find_member<QLineEdit>(d, "_barcode_input"), "n-1");
        find_member<QComboBox>(d, "_category_combo")->setCurrentText("Diğer");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
        // The order matters: the save click has already stored the item, and the page reloads only
        // after the dialog has closed. Broken any earlier, the dialog itself would have no
        // categories to choose from.
        break_reloads(database);
    });
    testing::click(button(page, "_add_btn"));
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_TRUE(prompts.boxes().front().startsWith("Uyarı|Liste yenilenemedi: ")) << prompts.boxes().front().toStdString();
    // Reads the equipment table alone, so it still works while the category table is renamed.
    EXPECT_TRUE(stored_by_barcode("N-1"));
}

TEST_F(EquipmentPageTest, ADeletionWhoseReloadFailsIsReportedDoneThenWarned) {
    EquipmentPage page(database.session(), admin);
    select_barcode(page, "D-4");
    prompts.next_button(QMessageBox::Yes);
    // The hook runs when the question is asked, which is after the page has loaded and the row is
    // selected but before anything is deleted. The deletion does not need the renamed table and
    // succeeds, while the reload that follows it fails.
    testing::PromptHook hook(prompts, prompts::Kind::Question, [&] { break_reloads(database); });
    testing::click(button(page, "_delete_btn"));
    const auto boxes = prompts.boxes();
    // The boxes come in a fixed order: the question, the success, then the warning. The success
    // must not be lost because the list could not be read again.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], "Başarılı|Ekipman silindi.");
    EXPECT_TRUE(boxes[2].startsWith("Uyarı|Liste yenilenemedi: ")) << boxes[2].toStdString();
    EXPECT_FALSE(stored(d4.id));
}

// The page reloads although the dialog was rejected, so the reads are broken just before the
// close. The failure gives one warning and no error box.
TEST_F(EquipmentPageTest, ClosingTheCategoryDialogWithAFailingReloadWarnsOnly) {
    EquipmentPage page(database.session(), admin);
    testing::when_shown<dialogs::CategoryManagementDialog>([&](dialogs::CategoryManagementDialog* d) {
        // The window's activation comes as an event of its own; on a slow machine it could arrive
        // after the reads are broken and select the first category then, so it is awaited first.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        break_reloads(database);
        d->reject();
    });
    testing::click(button(page, "_category_btn"));
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_TRUE(prompts.boxes().front().startsWith("Uyarı|Liste yenilenemedi: "));
}

// ---- stored JSON that cannot be read ----

TEST_F(EquipmentPageTest, DamagedStoredFieldsLockNobodyOutOfTheMainWindow) {
    database.add_personnel(QStringLiteral("S-1"));
    database.session().get_session([&](db::Session& s) {
        // The damaged values differ in kind: JSON cut off in the middle, valid JSON of the wrong
        // type (a list where the fields are an object), and text that is no JSON at all.
        s.db().exec("UPDATE equipment_categories SET dynamic_schema = '{\"fields\": [' WHERE name = 'Tabanca'");
        s.db().exec("UPDATE equipment SET dynamic_fields = '[1, 2]' WHERE barcode = 'A-1'");
        s.db().exec("UPDATE equipment SET dynamic_fields = 'kalibre=9mm' WHERE barcode = 'B-2'");
        s.db().exec("UPDATE personnel SET dynamic_fields = '{\"a\":'");
    });
    // The audit table needs a row before the update below can damage one. Its old value becomes
    // text that is no JSON, its new value a bare number, which is valid JSON but not an object.
    AuditLog entry;
    entry.action = QString::fromLatin1(AuditAction::UPDATE);
    database.add(entry);
    database.session().get_session([](db::Session& s) { s.db().exec("UPDATE audit_log SET old_value = 'x', new_value = '5'"); });

    // Each role gets a main window of its own, because what the window builds may depend on the
    // user's rights.
    for (const char* role : {"admin", "operator", "reader"}) {
        SCOPED_TRACE(role);
        const User user = database.add_user(QStringLiteral("u_") + role, role);
        MainWindow window(load_config(), database.session(), user);
        auto* equipment = window.findChild<EquipmentPage*>();
        ASSERT_NE(equipment, nullptr);
        EXPECT_EQ(column_texts(list_table(*equipment), BARCODE), QStringList({"A-1", "B-2", "C-3", "D-4"}));
        // "Tümü" and three categories: Tabanca is still offered although its field list cannot be
        // read.
        EXPECT_EQ(filter(*equipment, "_category_filter")->count(), 4);
    }
    // The prompts are not cleared between the roles, so this covers all three windows. Only error
    // boxes are ruled out; a milder notice would be accepted.
    EXPECT_TRUE(std::none_of(prompts.asked().begin(), prompts.asked().end(),
                             [](const auto& p) { return p.kind == prompts::Kind::Critical; }));
}

}  // namespace
}  // namespace varnolek::ui::pages
