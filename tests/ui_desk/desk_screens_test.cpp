// The desk in the main window on the PC screens it is used on, in the program's own look: the
// smallest (1024 × 768), the common laptop at 100 % and at Windows' default 125 %, the large one
// and a 15.6-inch one at 150 %. Every code a scanner types must be listed, whatever was clicked
// last; the whole desk is in view; the keyboard alone completes a batch.
//
// Set VARNOLEK_SCREENSHOT_DIR to keep a picture of the desk on each screen.
#include "varnolek/config.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/widgets/eliding_label.h"

#include "tests/support/header_check.h"
#include "tests/support/other_screen.h"
#include "tests/support/program_look.h"
#include "tests/ui_desk/desk_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QHelpEvent>
#include <QFrame>
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>
#include <QWindow>

#include <functional>
#include <memory>
#include <sstream>

namespace varnolek::ui::pages {
namespace {

using testing::ScreenSpec;

const QString CIKIS = QStringLiteral("CIKIS");
// A name as long as the armoury's longest, and a code of the program's own format.
const QString LONG_MODEL = QStringLiteral("Kılınç 2000 Light Uzun Namlulu Eğitim Modeli");
const QString PROGRAM_CODE = QStringLiteral("VRN261219001");

class DeskOnScreen : public testing::DeskTest, public ::testing::WithParamInterface<ScreenSpec> {
protected:
    // The desk shown in the main window as the program opens it, maximised, then as Windows
    // maximises it above a taskbar of 40 pixels, title bar included (the offscreen screen has
    // neither of its own).
    // Items "VRN2612190NN" (NN from 02) are out, with a holder each; PROGRAM_CODE is in the depot.
    void open_desk() {
        person = database.add_personnel(QStringLiteral("S100"), QStringLiteral("Muhammed Emin"),
                                        QStringLiteral("Karaosmanoğlu"), QStringLiteral("Astsubay Kıdemli Başçavuş"));
        long_item = database.add_item(PROGRAM_CODE, category.id, QStringLiteral("aktif"), QStringLiteral("Sarsılmaz"),
                                      LONG_MODEL);
        for (int i = 2; i <= 40; ++i) {
            const auto out = database.add_item(out_code(i), category.id, QStringLiteral("aktif"),
                                               QStringLiteral("Sarsılmaz"), LONG_MODEL);
            database.add_transaction(out.id, person.id, CIKIS, utils::LocalDateTime(2025, 3, 5, 9, i), operator_user.id);
        }
        config = load_config();
        window = std::make_unique<MainWindow>(config, &database.session(), &operator_user);
        window->_navigate_to(QStringLiteral("transactions"));
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        maximised_frame = window->frameGeometry();
        status_bar_bottom = window->statusBar()->mapToGlobal(QPoint(0, window->statusBar()->height())).y();

        // The offscreen platform's frame is a thin line, so the window would get the height of
        // a title bar that it does not have on the PC. Maximised there, it keeps its title bar
        // (here as tall as a whole frame's top) and its borders lie outside the screen.
        const QMargins frame = window->windowHandle()->frameMargins();
        window->showNormal();
        const QRect free = free_area(*window->screen());
        QRect client = free.marginsRemoved(frame);
        client.setTop(free.top() + TYPICAL_FRAME.top());
        program_minimum = window->minimumSize();
        window->setMinimumSize(client.size().boundedTo(program_minimum));
        window->setGeometry(client);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        desk = window->findChild<TransactionPage*>();
        ASSERT_NE(desk, nullptr);
        settle();
    }

    static QString out_code(int i) { return QStringLiteral("VRN2612190%1").arg(i, 2, 10, QLatin1Char('0')); }
    static void settle() { QTest::qWait(20); }

    template <class T = QWidget>
    T* at(const char* name) {
        return member<T>(desk, name);
    }
    QLineEdit* field() { return at<QLineEdit>("_barcode_input"); }
    QScrollArea* page_scroll() { return desk->findChild<QScrollArea*>(); }
    QStringList pending() { return pending_column(*desk, 0); }
    void return_mode() { testing::click(at<QPushButton>("_checkin_btn")); }

    // True when the whole of `w` lies inside the visible part of the page, with no scrolling.
    bool in_view(const QWidget* w) {
        const QWidget* viewport = page_scroll()->viewport();
        const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
        return viewport->rect().contains(shown) && w->isVisible();
    }

    void keep_picture(const QString& name) {
        const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        std::ostringstream screen;
        PrintTo(GetParam(), &screen);
        EXPECT_TRUE(window->grab().save(
            QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(name, QString::fromStdString(screen.str())))));
    }

    const testing::ProgramLook look;
    AppConfig config;
    std::unique_ptr<MainWindow> window;
    TransactionPage* desk = nullptr;
    db::models::Personnel person;
    db::models::Equipment long_item;
    QRect maximised_frame;
    QSize program_minimum;  // as the program fitted it to the screen
    int status_bar_bottom = 0;
};

TEST_P(DeskOnScreen, TheWindowAndTheWholeDeskFitTheScreen) {
    if (!testing::runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_desk());
    const QScreen& screen = *window->screen();
    SCOPED_TRACE(screen.geometry().width());

    // The minimum size never exceeds the free area, frame and taskbar allowed for.
    const QRect free = free_area(screen);
    const QMargins frame = window->windowHandle()->frameMargins();
    EXPECT_LE(program_minimum.width() + frame.left() + frame.right(), free.width());
    EXPECT_LE(program_minimum.height() + frame.top() + frame.bottom(), free.height());
    // Maximised, the window and its status bar lie on the screen (at a fractional scale the
    // platform rounds the frame up to the next whole pixel).
    const QRect on_screen = screen.availableGeometry().adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(on_screen.contains(maximised_frame)) << maximised_frame.height();
    EXPECT_LE(status_bar_bottom, on_screen.bottom() + 1);
    // Above a taskbar, too.
    EXPECT_TRUE(free.contains(window->frameGeometry()));

    // Some items pending, one with a long name; a long code refused.
    return_mode();
    wedge(window.get(), out_code(2));
    wedge(window.get(), out_code(3));
    wedge(window.get(), QStringLiteral("VRN2612199999999"));  // no such item
    settle();
    ASSERT_EQ(pending(), QStringList({out_code(2), out_code(3)}));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Hata|Barkod bulunamadı: VRN2612199999999"}));

    // The page never scrolls: the scanner field and the process button in view, nothing wider.
    QScrollArea* scroll = page_scroll();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling after a refused scan";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the desk is taller than its page";
    for (const char* name : {"_barcode_input", "_process_btn", "_clear_pending_btn", "_pending_count_label"})
        EXPECT_TRUE(in_view(at(name))) << name;
    const QRect process(at("_process_btn")->mapToGlobal(QPoint(0, 0)), at("_process_btn")->size());
    EXPECT_LE(process.bottom(), screen.geometry().bottom() - TASKBAR_ALLOWANCE);
    // The refused code is shortened where it has no room, whole in the tool tip.
    auto* status = at<widgets::ElidingLabel>("_status_label");
    EXPECT_EQ(status->text(), "Reddedildi: VRN2612199999999");
    if (status->is_elided()) {
        EXPECT_EQ(status->toolTip(), status->text());
    }

    // A pending row: every column in view, the whole code, a readable name.
    auto* table = at<QTableWidget>("_pending_table");
    for (int c = 0; c < table->columnCount(); ++c)
        EXPECT_LE(table->columnViewportPosition(c) + table->columnWidth(c), table->viewport()->width()) << c;
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    // The newest row is the one in view.
    QWidget* remove = table->cellWidget(table->rowCount() - 1, 4);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(table->viewport()->rect().contains(QRect(remove->pos(), remove->size())));
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    EXPECT_GE(table->columnWidth(0) - margins, table->fontMetrics().horizontalAdvance(out_code(2)));
    EXPECT_GE(table->columnWidth(1), 80) << "the name stays readable";
    // The recorded transactions show time, kind, code, item and person without scrolling.
    auto* recent = at<QTableWidget>("_transactions_table");
    for (int c = 0; c <= 4; ++c)
        EXPECT_LE(recent->columnViewportPosition(c) + recent->columnWidth(c), recent->viewport()->width()) << c;

    // On the large screen the pending list takes the free height.
    if (screen.geometry().height() >= 1000) {
        EXPECT_GT(table->height(), 400);
    }
    keep_picture(QStringLiteral("desk"));
}

// The day's list keeps the whole code of every row (its key) with the time, the kind, the item
// and the person in view, the last two shortened where they must be, whole in their tool tips;
// the scanner's heading is whole; the pending list shows the code just scanned.
TEST_P(DeskOnScreen, TheDaysListShowsWholeCodesAndThePendingListTheNewestScan) {
    if (!testing::runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_desk());

    auto* recent = at<QTableWidget>("_transactions_table");
    ASSERT_GT(recent->rowCount(), 0);
    const int margins = 2 * (recent->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, recent) + 1);
    int widest = 0;
    for (int row = 0; row < recent->rowCount(); ++row)
        widest = std::max(widest, recent->fontMetrics().horizontalAdvance(recent->item(row, 2)->text()));
    EXPECT_GE(recent->columnWidth(2), widest + margins) << "Barkod";
    for (const int column : {0, 1}) {
        int needed = 0;
        for (int row = 0; row < recent->rowCount(); ++row)
            needed = std::max(needed, recent->fontMetrics().horizontalAdvance(recent->item(row, column)->text()));
        EXPECT_GE(recent->columnWidth(column), needed + margins) << column;
    }
    EXPECT_EQ(recent->horizontalScrollBar()->value(), 0);
    for (int c = 0; c <= 4; ++c)
        EXPECT_LE(recent->columnViewportPosition(c) + recent->columnWidth(c), recent->viewport()->width()) << c;
    // A shortened name shows whole in its tool tip.
    const QRect item_cell = recent->visualRect(recent->model()->index(0, 3));
    if (recent->fontMetrics().horizontalAdvance(recent->item(0, 3)->text()) + margins > item_cell.width()) {
        QHelpEvent tip(QEvent::ToolTip, item_cell.center(), recent->viewport()->mapToGlobal(item_cell.center()));
        QCoreApplication::sendEvent(recent->viewport(), &tip);
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Sarsılmaz ") + LONG_MODEL)) << QToolTip::text().toStdString();
    }
    // Their titles too: shortened with "…" where the columns are narrow, whole in their tool tips.
    for (int c = 0; c <= 4; ++c) testing::expect_header_shows_its_title(recent, c);

    for (widgets::ElidingLabel* label : at("_scanner")->findChildren<widgets::ElidingLabel*>()) {
        if (label->text() == QLatin1String("Barkod Tarayıcı")) {
            EXPECT_FALSE(label->is_elided()) << "the heading is whole";
        }
    }

    return_mode();
    auto* pending_table = at<QTableWidget>("_pending_table");
    for (int i = 2; i < 10; ++i) {
        wedge(window.get(), out_code(i));
        settle();
        const int newest = pending_table->rowCount() - 1;
        ASSERT_EQ(pending_table->item(newest, 0)->text(), out_code(i));
        const QRect row(pending_table->visualRect(pending_table->model()->index(newest, 0)).topLeft(),
                        pending_table->visualRect(pending_table->model()->index(newest, 4)).bottomRight());
        EXPECT_TRUE(pending_table->viewport()->rect().contains(row)) << "scan " << i - 1 << ": the newest row in view";
    }
    EXPECT_EQ(pending().size(), 8);
    keep_picture(QStringLiteral("desk_eight_scans"));
}

// Every key of a code reaches the scanner field in its order, whatever was clicked last: none is
// kept by the control that had the focus, and the Shift before a capital ends nothing.
TEST_P(DeskOnScreen, ACodeScannedAfterAClickOnAnyDeskControlIsListed) {
    if (!testing::runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_desk());
    return_mode();
    wedge(window.get(), out_code(2));  // a row to click on
    ASSERT_EQ(pending(), QStringList({out_code(2)}));

    struct Click {
        const char* what;
        std::function<void()> click;
    };
    auto* recent = at<QTableWidget>("_transactions_table");
    const auto click_cell = [](QTableWidget* table, int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    QPushButton* nav = nullptr;
    for (QPushButton* b : testing::find_all_named<QPushButton>(window.get(), QStringLiteral("navButton")))
        if (b->property("pageId") == "transactions") nav = b;
    auto* date = at<QDateEdit>("_filter_date");
    auto* date_text = date->findChild<QLineEdit*>();
    ASSERT_NE(date_text, nullptr);
    const Click clicks[] = {
        {"Listeyi Temizle", [&] { testing::click(at<QPushButton>("_clear_pending_btn")); }},
        {"a row's remove button",
         [&] { testing::click(qobject_cast<QPushButton*>(at<QTableWidget>("_pending_table")->cellWidget(0, 4))); }},
        {"Yenile", [&] { testing::click(at<QPushButton>("_refresh_btn")); }},
        {"Filtrele", [&] { testing::click(at<QPushButton>("_filter_btn")); }},
        {"a row of Son İşlemler",
         [&] {
             click_cell(recent, 0, 3);
             EXPECT_EQ(recent->selectedItems().size(), recent->columnCount()) << "the row is selected";
             EXPECT_TRUE(at<QPushButton>("_list_receipt_btn")->isEnabled());
         }},
        {"a pending row", [&] { click_cell(at<QTableWidget>("_pending_table"), 0, 1); }},
        {"the type filter, choosing in its list",
         [&] {
             auto* type = at<QComboBox>("_filter_type");
             QTest::mouseClick(type, Qt::LeftButton);
             QAbstractItemView* list = type->view();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
             const QPoint entry = list->visualRect(list->model()->index(2, 0))  // "Giriş"
                                      .intersected(list->viewport()->rect())
                                      .center();
             QTest::mouseMove(list->viewport(), entry);  // the list follows the pointer
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry);
             EXPECT_EQ(type->currentIndex(), 2);
         }},
        {"the type filter, its list left open",
         [&] {
             auto* type = at<QComboBox>("_filter_type");
             QTest::mouseClick(type, Qt::LeftButton);
             ASSERT_TRUE(QTest::qWaitForWindowExposed(type->view()->window()));
         }},
        {"the date filter", [&] { QTest::mouseClick(date, Qt::LeftButton); }},
        {"the date filter's day", [&] { QTest::mouseClick(date_text, Qt::LeftButton, Qt::NoModifier, QPoint(6, date_text->height() / 2)); }},
        {"the date filter's calendar button",
         [&] {
             QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(date->width() - 8, date->height() / 2));
             ASSERT_TRUE(QTest::qWaitForWindowExposed(date->calendarWidget()->window()));
         }},
        {"the mode already chosen", [&] { testing::click(at<QPushButton>("_checkin_btn")); }},
        {"Tara with an empty field", [&] { testing::click(at<QPushButton>("_scan_btn")); }},
        {"the page's title", [&] { QTest::mouseClick(testing::find_named<QLabel>(desk, "pageTitle"), Qt::LeftButton); }},
        {"a counter", [&] { QTest::mouseClick(at<QFrame>("_stat_total"), Qt::LeftButton); }},
        {"the desk's own sidebar button", [&] { testing::click(nav); }},
    };
    int n = 10;
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        if (pending().isEmpty()) wedge(window.get(), out_code(++n));
        c.click();
        settle();
        const QDate day = date->date();
        const int type = at<QComboBox>("_filter_type")->currentIndex();
        // The scanner's keys come 4 ms apart, a Shift before each capital, into whatever has the focus.
        const QString code = out_code(++n);
        testing::scanner_types(code);
        settle();
        EXPECT_TRUE(pending().contains(code)) << pending().join(' ').toStdString();
        EXPECT_TRUE(prompts.boxes().empty());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "an open list or calendar is closed";
        EXPECT_EQ(date->date(), day) << "the code changed no digit of the date";
        EXPECT_EQ(at<QComboBox>("_filter_type")->currentIndex(), type) << "the code chose no type";
        focused_in(window.get());
    }
}

TEST_P(DeskOnScreen, TheKeyboardAloneCompletesABatch) {
    if (!testing::runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_desk());
    EXPECT_EQ(focused_in(window.get()), field());

    // Scan, then choose the receiver with the arrows and Enter.
    testing::when_shown<QDialog>([this](QDialog* picker) {
        focused_in(picker);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (picker->isVisible()) {
            ADD_FAILURE() << "Enter did not confirm the person";
            picker->reject();
        }
    });
    wedge(window.get(), PROGRAM_CODE);
    ASSERT_EQ(pending(), QStringList({PROGRAM_CODE}));
    EXPECT_EQ(focused_in(window.get()), field());

    // Tab walks the desk in the order it is seen; the tables pass it on.
    QStringList walked;
    QWidget* process = at("_process_btn");
    for (int i = 0; i < 40 && focused_in(window.get()) != process; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* now = QApplication::focusWidget();
        walked << (now->parentWidget() && now->parentWidget()->parentWidget() == at("_pending_table")
                       ? QStringLiteral("remove button")
                       : now->property("member").toString());
    }
    EXPECT_EQ(walked, QStringList({"_scan_btn", "_clear_btn", "_pending_table", "remove button", "_clear_pending_btn",
                                   "_process_btn"}));
    // Shift+Tab goes back the same way.
    QTest::keyClick(process, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), at("_clear_pending_btn"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), process);
    // Beyond the process button, the filters in their order (in the date, Tab goes from the day
    // to the month and the year first, as in every date field of Qt).
    QStringList further;
    for (int i = 0; i < 12 && further.size() < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString now = QApplication::focusWidget()->property("member").toString();
        if (further.isEmpty() || further.back() != now) further << now;
    }
    EXPECT_EQ(further, QStringList({"_filter_type", "_filter_date", "_filter_btn", "_refresh_btn", "_transactions_table"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), at("_transactions_table")) << "Tab leaves the table";

    // Space on the process button completes the batch.
    process->setFocus(Qt::TabFocusReason);
    QTest::keyClick(process, Qt::Key_Space);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|1 adet ekipman zimmetlendi."}));
    EXPECT_EQ(stored_transactions(), 40);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(focused_in(window.get()), field());
}

TEST_P(DeskOnScreen, ARowRemovedByTheKeyboardLeavesTheFocusForTheNextCode) {
    if (!testing::runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_desk());
    return_mode();
    wedge(window.get(), out_code(2));
    wedge(window.get(), out_code(3));
    auto* table = at<QTableWidget>("_pending_table");
    // From the field: "Tara", "Temizle", the table, the first row's remove button.
    for (int i = 0; i < 4; ++i) QTest::keyClick(focused_in(window.get()), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table->cellWidget(0, 4));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(pending(), QStringList({out_code(3)}));
    EXPECT_EQ(focused_in(window.get()), field());
    wedge(window.get(), out_code(4));
    EXPECT_EQ(pending(), QStringList({out_code(3), out_code(4)}));
}

INSTANTIATE_TEST_SUITE_P(Screens, DeskOnScreen,
                         ::testing::Values(testing::SCREEN_1024, testing::SCREEN_1366, testing::SCREEN_1366_AT_125,
                                           testing::SCREEN_1920, testing::SCREEN_1920_AT_150),
                         [](const ::testing::TestParamInfo<ScreenSpec>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             std::string text = name.str();
                             for (char& c : text)
                                 if (c == '@') c = '_';
                             return text;
                         });

}  // namespace
}  // namespace varnolek::ui::pages
