// A table's column titles in the program's look: a title too long for its column is shortened
// with "…" and shown whole in the tool tip over it, never cut off, in every table of every page
// and dialog, on the smallest screen and on a laptop at Windows' 125 %.
//
// Set VARNOLEK_SCREENSHOT_DIR to keep a picture of the inventory with narrowed columns.
#include "tests/support/header_check.h"
#include "tests/support/other_screen.h"
#include "tests/ui_screens/program_windows.h"

#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/program_style.h"

#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <ostream>
#include <string>
#include <tuple>

namespace varnolek::testing {
namespace {

std::string screen_label(const ScreenSpec& screen) {
    return "w" + std::to_string(screen.width) + "at" + std::to_string(static_cast<int>(screen.scale * 100));
}

// A table of its own look: a plain one (as the desk's), or a list page's (bold titles in padded sections).
struct TableLook {
    const char* name;
    const char* object_name;
};
void PrintTo(const TableLook& look, std::ostream* out) { *out << look.name << " table"; }

class HeaderTitles : public ::testing::TestWithParam<std::tuple<TableLook, ScreenSpec>> {};

TEST_P(HeaderTitles, ATitleTooLongForItsColumnIsShortenedAndWholeInItsToolTip) {
    const auto& [table_look, screen] = GetParam();
    if (!runs_on(screen)) return;
    const ProgramLook look;
    // Named before it has sections: a header takes its look with them.
    QTableWidget table;
    table.setObjectName(QString::fromLatin1(table_look.object_name));
    table.setRowCount(3);
    table.setColumnCount(4);
    table.setHorizontalHeaderLabels({QStringLiteral("Tarih/Saat"), QStringLiteral("Ekipman"), QStringLiteral("Personel"),
                                     QStringLiteral("Seri & <b>Kalibre</b>")});
    table.resize(600, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QHeaderView* header = table.horizontalHeader();
    EXPECT_EQ(header->font().bold(), *table_look.object_name != '\0') << "a list's titles are bold";
    // Just the width its title needs; the desk's narrowest; a pixel short of it; narrow.
    table.setColumnWidth(0, ui::whole_header_width(header, 0));
    table.setColumnWidth(1, 33);
    table.setColumnWidth(2, ui::whole_header_width(header, 2) - 1);
    table.setColumnWidth(3, 60);
    EXPECT_FALSE(expect_header_shows_its_title(&table, 0)) << "whole at the width it needs";
    EXPECT_TRUE(expect_header_shows_its_title(&table, 1));
    EXPECT_TRUE(expect_header_shows_its_title(&table, 3));
    // A chosen row draws the titles bold, as wide as the width a title needs is measured.
    table.selectRow(0);
    EXPECT_FALSE(expect_header_shows_its_title(&table, 0)) << "whole beside a chosen row";
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(expect_header_shows_its_title(&table, c)) << c;
    // Widened again, the title is whole and its tool tip gone.
    table.setColumnWidth(1, 200);
    EXPECT_FALSE(expect_header_shows_its_title(&table, 1));
    EXPECT_EQ(ui::shown_header_text(header, 1), QStringLiteral("Ekipman"));
}

INSTANTIATE_TEST_SUITE_P(Tables, HeaderTitles,
                         ::testing::Combine(::testing::Values(TableLook{"plain", ""}, TableLook{"list", "dataTable"}),
                                            ::testing::Values(SCREEN_1024, SCREEN_1366_AT_125)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + screen_label(std::get<1>(info.param));
                         });

class EveryTablesHeader : public ProgramWindows, public ::testing::WithParamInterface<ScreenSpec> {
protected:
    // Checks the title of every column of every table shown in `top`; counts the tables and the
    // titles shortened.
    void check_tables(QWidget* top) {
        for (QTableView* table : top->findChildren<QTableView*>()) {
            if (table->window() != top || !table->isVisible() || table->horizontalHeader()->isHidden()) continue;
            SCOPED_TRACE(table->property(ui::MEMBER_PROPERTY).toString().toStdString());
            ++tables;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                if (header_section_in_view(table, c) && expect_header_shows_its_title(table, c)) ++shortened;
        }
    }

    int tables = 0;
    int shortened = 0;
};

TEST_P(EveryTablesHeader, ShowsEachTitleWholeOrShortenedWithItsToolTip) {
    if (!runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_main_window());
    for_each_page([&](const PageView& view) {
        SCOPED_TRACE(view.name.toStdString());
        check_tables(window.get());
        if (view.name != QLatin1String("equipment")) return;
        // The inventory with columns narrowed by hand, as a user drags them.
        QTableView* list = list_table(*view.page);
        for (int c = 1; c < list->model()->columnCount(); ++c) list->setColumnWidth(c, 48);
        settle();
        check_tables(window.get());
        keep_picture(QStringLiteral("inventory_narrow_columns"), window.get());
    });
    for (const DialogCase& dialog : dialogs()) {
        SCOPED_TRACE(dialog.name);
        dialog.open([&](QWidget* top) { check_tables(top); });
    }
    // The desk's lists, the inventory, the people, the users, the backups, the category's fields …
    EXPECT_GE(tables, 8);
    // The day's list on the desk shortens the item's and the person's; the narrowed inventory its
    // code's, category's, serial number's, status's and accessories'.
    EXPECT_GE(shortened, 2 + 5);
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryTablesHeader, ::testing::Values(SCREEN_1024, SCREEN_1366_AT_125),
                         [](const auto& info) { return screen_label(info.param); });

}  // namespace
}  // namespace varnolek::testing
