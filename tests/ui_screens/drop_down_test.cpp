// Every drop-down list of the pages and dialogs, opened in the program's look at 100 %, 125 % and
// 150 %: a list of up to its visible maximum shows every entry whole, with no scroll bar and no
// scroll arrow.
#include "tests/support/other_screen.h"
#include "tests/ui_screens/program_windows.h"

#include "varnolek/ui/member_tag.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <string>

namespace varnolek::testing {
namespace {

QString describe(const QComboBox* combo) {
    QString name = combo->property(ui::MEMBER_PROPERTY).toString();
    if (name.isEmpty()) name = combo->objectName();
    return name + QStringLiteral(" (\"%1\" … %2 entries)").arg(combo->itemText(0)).arg(combo->count());
}

class DropDowns : public ProgramWindows, public ::testing::WithParamInterface<ScreenSpec> {
protected:
    // Opens each drop-down of `top` that the user can open and checks its list; returns how many.
    int check_lists(QWidget* top) {
        int opened = 0;
        for (QComboBox* combo : top->findChildren<QComboBox*>()) {
            if (combo->window() != top || !combo->isVisible() || !combo->isEnabled()) continue;
            if (combo->count() < 2 || combo->count() > combo->maxVisibleItems()) continue;
            SCOPED_TRACE(describe(combo).toStdString());
            // Opened by a click, as a user opens it: the field has the focus while its list opens.
            QTest::mouseClick(combo, Qt::LeftButton);
            settle();
            QAbstractItemView* view = combo->view();
            QWidget* list = view->window();
            EXPECT_TRUE(list->isVisible());
            ++opened;
            const QRect shown = view->viewport()->rect();
            for (int row = 0; row < combo->count(); ++row) {
                const QRect entry = view->visualRect(view->model()->index(row, combo->modelColumn(), view->rootIndex()));
                // Whole in height; an entry may stand under a scroll bar's place at the right.
                EXPECT_TRUE(entry.top() >= shown.top() && entry.bottom() <= shown.bottom())
                    << "entry " << row << " at " << entry.top() << ".." << entry.bottom() << " of " << shown.height();
            }
            EXPECT_FALSE(view->verticalScrollBar()->isVisible());
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
            // The arrows a menu-like list scrolls by: shown only when it cannot show everything.
            for (QWidget* part : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (part->inherits("QComboBoxPrivateScroller")) {
                    EXPECT_FALSE(part->isVisible()) << "a scroll arrow";
                }
            }
            combo->hidePopup();
            settle();
        }
        return opened;
    }
};

TEST_P(DropDowns, ShowEveryEntryWholeWithoutScrolling) {
    if (!runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_main_window());
    int opened = 0;
    for_each_page([&](const PageView& view) {
        SCOPED_TRACE(view.name.toStdString());
        opened += check_lists(window.get());
    });
    for (const DialogCase& dialog : dialogs()) {
        SCOPED_TRACE(dialog.name);
        dialog.open([&](QWidget* top) {
            auto* tabs = find_member<QTabWidget>(top, "_tabs");
            for (int i = 0; i < (tabs ? tabs->count() : 1); ++i) {
                if (tabs) tabs->setCurrentIndex(i);
                settle();
                opened += check_lists(top);
            }
        });
    }
    // The status and category filters, the label dialog's barcode types, the field editor's types …
    EXPECT_GE(opened, 10);
}

INSTANTIATE_TEST_SUITE_P(Screens, DropDowns, ::testing::Values(SCREEN_1366, SCREEN_1366_AT_125, SCREEN_1920_AT_150),
                         [](const auto& info) {
                             return "w" + std::to_string(info.param.width) + "at" +
                                    std::to_string(static_cast<int>(info.param.scale * 100));
                         });

}  // namespace
}  // namespace varnolek::testing
