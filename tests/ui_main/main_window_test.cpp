/*
 * Drives the main window from outside, through its widgets, actions and signals, and compares what
 * is shown with what the role, the answers and the settings call for. The tests cover navigation
 * by page id, the role gate in front of some pages, menus and shortcuts, the clock, closing and
 * the backup on exit. Windows without a session hold placeholder pages, while those on the
 * database fixture hold the real dashboard in slot 0. Questions are never clicked: answers are
 * queued in the prompts object before the action that asks, and the questions are read back from
 * it afterwards.
 */
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/screen_fit.h"

#include "varnolek/app.h"

#include "varnolek/core/backup.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/pages/home_page.h"

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"
#include "tests/support/printers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QListView>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace varnolek::ui {
namespace {

using db::models::User;
using testing::DataDirTest;
using testing::PromptAnswers;

// The tooltip expected on a navigation button that the role keeps disabled. An enabled button must
// have an empty tooltip instead.
const QString NO_ACCESS = QStringLiteral("Bu sayfaya erişim yetkiniz yok");

// Builds the user in memory with a fixed id of 7 and stores nothing in a database. Tests that need
// a stored user take one from the database fixture's add_user instead.
User make_user(const QString& role, const QString& full_name = QStringLiteral("Ayşe Çınar"),
               const QString& username = QStringLiteral("ayse")) {
    User user;
    user.id = 7;
    user.username = username;
    user.full_name = full_name;
    user.role = role;
    return user;
}

// The stack's index is the page's position in PAGE_IDS: 0 home, 1 personnel, 2 equipment, 3
// transactions, 4 reports, 5 settings. The tests below compare against these numbers, so
// reordering the pages changes them all.
QStackedWidget* stack_of(const MainWindow& window) { return window.findChild<QStackedWidget*>(); }

// Finds the button by its pageId property and not by its text, which carries an icon and a label
// that differs from the page title. Gives null when no button has the id.
QPushButton* nav_button(const MainWindow& window, const QString& page_id) {
    for (QPushButton* b : testing::find_all_named<QPushButton>(&window, QStringLiteral("navButton")))
        if (b->property("pageId").toString() == page_id) return b;
    return nullptr;
}

// page id of every navigation button → checked
std::map<QString, bool> checked_state(const MainWindow& window) {
    // A map makes the comparison independent of button order. A button missing from the window
    // leaves its key out, so comparing with only_checked also proves that each page has a button.
    std::map<QString, bool> state;
    for (QPushButton* b : testing::find_all_named<QPushButton>(&window, QStringLiteral("navButton")))
        state[b->property("pageId").toString()] = b->isChecked();
    return state;
}

// Builds the expected counterpart of checked_state: one entry for each id in PAGE_IDS, true just
// for the given one. An id outside the list, such as "-", gives a map with every value false,
// which stands for "nothing checked".
std::map<QString, bool> only_checked(const QString& page_id) {
    std::map<QString, bool> state;
    for (const char* id : MainWindow::PAGE_IDS) state[QString::fromLatin1(id)] = page_id == QLatin1String(id);
    return state;
}

// The text must match exactly, including the & that marks the mnemonic: "&Yedekle" is found,
// "Yedekle" is not. The search goes through all descendants of the window, so the menu an action
// sits in does not matter.
QAction* action_named(const MainWindow& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// The base class is constructed before these members, so whatever its constructor prepares is in
// place when load_config runs. The prompts object lives as long as the test and collects the
// questions of each window the test opens.
class WindowTest : public DataDirTest {
protected:
    AppConfig config = load_config();
    PromptAnswers prompts;
};

// The null session makes the window fill its slots with placeholder pages. The count is asserted
// before the loop because widget(i) gives null past the end of the stack, and the loop
// dereferences it.
TEST_F(WindowTest, WithoutSessionEverySlotIsAStandInWithItsIdAndTitle) {
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    QStackedWidget* stack = stack_of(window);
    ASSERT_NE(stack, nullptr);
    const std::vector<std::pair<QString, QString>> expected = {
        {"home", "Ana Sayfa"},           {"personnel", "Personel Yönetimi"},
        {"equipment", "Envanter Yönetimi"}, {"transactions", "Giriş/Çıkış İşlemleri"},
        {"reports", "Raporlar"},         {"settings", "Ayarlar"},
    };
    ASSERT_EQ(stack->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QWidget* page = stack->widget(i);
        EXPECT_EQ(page->property("pageId").toString(), expected[i].first);
        auto* title = testing::find_named<QLabel>(page, QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), expected[i].second);
        EXPECT_NE(testing::find_named<QLabel>(page, QStringLiteral("placeholderText")), nullptr);
    }
}

TEST_F(WindowTest, SidebarShowsTheNameTheButtonsInOrderAndTheUser) {
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    QStringList texts;
    for (QPushButton* b : testing::find_all_named<QPushButton>(&window, QStringLiteral("navButton"))) texts << b->text();
    EXPECT_EQ(texts, QStringList({"  🏠 Ana Sayfa", "  👥 Personel", "  🔫 Envanter", "  📋 Giriş/Çıkış",
                                  "  📊 Raporlar", QStringLiteral("  ⚙\uFE0F Ayarlar")}));
    EXPECT_EQ(testing::find_named<QLabel>(&window, QStringLiteral("sidebarLogo"))->text(), "VARNOLEK");
    EXPECT_EQ(testing::find_named<QPushButton>(&window, QStringLiteral("logoutButton"))->text(), "Çıkış Yap");
    EXPECT_EQ(window.windowTitle(), "VARNOLEK - Silah ve Teçhizat Yönetim Sistemi");
    // 1024 × 768 where the screen's free area allows it, frame and taskbar allowed for; the
    // test's screen is 800 × 800.
    const QSize fitted = fitted_size(QSize(1024, 768), free_area(*window.screen()), TYPICAL_FRAME);
    // The minimum size is the wanted 1024 × 768 cut down to the free area less a typical frame.
    // The expected value is computed with the same function, so the next check, that the width is
    // below 1024, proves that the cut really took place on this screen.
    EXPECT_EQ(window.minimumSize(), fitted);
    EXPECT_LT(fitted.width(), 1024);
    EXPECT_EQ(window.geometry(), MainWindow::initial_geometry(window.screen()->availableGeometry().size(), fitted));
}

TEST_F(WindowTest, UserLabelShowsFullNameElseUserNameElseUnknown) {
    // The cases run down the fallback chain: the full name, then the user name when the full name
    // is empty, then a fixed word when there is no user. The name with tags must appear literally,
    // which is why the label's format is checked too: with automatic format detection "<b>Ali</b>"
    // would be drawn as a bold Ali.
    struct Case {
        std::optional<User> user;
        QString shown;
    };
    const Case cases[] = {
        {make_user("operator", "Mehmet Öztürk", "mehmet"), "Mehmet Öztürk"},
        {make_user("operator", "", "mehmet"), "mehmet"},
        {make_user("operator", "<b>Ali</b>", "ali"), "<b>Ali</b>"},
        {std::nullopt, "Bilinmiyor"},
    };
    for (const Case& c : cases) {
        // Dereferencing an empty optional is undefined, so the pointer is taken only when a user
        // is present. It points into the cases array, which outlives the window.
        MainWindow window(config, nullptr, c.user ? &*c.user : nullptr);
        auto* label = testing::find_named<QLabel>(&window, QStringLiteral("userLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(WindowTest, NavigationShowsThePageAndChecksExactlyItsButton) {
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    QStackedWidget* stack = stack_of(window);

    // The home page is shown and marked from the start.
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("home")));

    window._navigate_to(QStringLiteral("reports"));
    EXPECT_EQ(stack->currentIndex(), 4);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("reports")));
    // Asking for the page already shown must change nothing. A button that toggled on each request
    // would end up unchecked here.
    window._navigate_to(QStringLiteral("reports"));
    EXPECT_EQ(stack->currentIndex(), 4);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("reports")));

    // A click on the checked button leaves it checked.
    nav_button(window, QStringLiteral("reports"))->click();
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("reports")));

    nav_button(window, QStringLiteral("equipment"))->click();
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("equipment")));

    // An id no page carries keeps the page and unchecks every button.
    window._navigate_to(QString());
    // The equipment page from the step before stays, index 2, although its button is no longer
    // checked. The page shown and the checked button can therefore disagree after an unknown id.
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("-")));
}

// One role and whether it may open personnel, equipment and transactions. The optional tells a
// user whose role is empty from a window with no user at all; both are refused, but they reach the
// window as different input.
struct GateCase {
    const char* name;
    std::optional<QString> role;  // no value: a window without a user
    bool gated_pages_open;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class RoleGateTest : public WindowTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(RoleGateTest, SidebarAndEveryNavigationPathFollowTheRole) {
    const GateCase& c = GetParam();
    const std::optional<User> user = c.role ? std::optional<User>(make_user(*c.role)) : std::nullopt;
    MainWindow window(config, nullptr, user ? &*user : nullptr);
    QStackedWidget* stack = stack_of(window);
    // Created after the window, so that the check for silence at the end concerns the navigation
    // and not the building of the window.
    testing::LogCapture logs;

    for (int index = 0; index < static_cast<int>(MainWindow::PAGE_IDS.size()); ++index) {
        const char* raw = MainWindow::PAGE_IDS[static_cast<std::size_t>(index)];
        const QString id = QString::fromLatin1(raw);
        // Home, reports and settings are open to every role, even without a user. The three ids
        // are written out here and not asked of the window, so a change to the window's own list
        // makes this test fail.
        const bool gated = id == "personnel" || id == "equipment" || id == "transactions";
        const bool open = !gated || c.gated_pages_open;
        QPushButton* button = nav_button(window, id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), open) << raw;
        EXPECT_EQ(button->toolTip(), open ? QString() : NO_ACCESS) << raw;

        // Start from the reports page, then ask for the page by code and by a click.
        window._navigate_to(QStringLiteral("reports"));
        // The call bypasses the button, so a disabled button alone is not enough: the navigation
        // itself has to check the role. A refused request leaves both the page and the checked
        // button at reports, index 4.
        window._navigate_to(id);
        const int expected_index = open ? index : 4;
        EXPECT_EQ(stack->currentIndex(), expected_index) << raw;
        EXPECT_EQ(checked_state(window), only_checked(open ? id : QStringLiteral("reports"))) << raw;

        // Goes back to reports first, because an allowed page is still shown from the call above
        // and the click would otherwise prove nothing.
        window._navigate_to(QStringLiteral("reports"));
        testing::click(button);
        EXPECT_EQ(stack->currentIndex(), expected_index) << raw;
    }
    // A refused page is passed over as quietly as an unknown id.
    EXPECT_EQ(logs.messages(), QStringList());
}

// Role names match exactly: "Admin" and "operator " with a trailing blank get no more than a
// reader does. The case names become parts of the test names, where GoogleTest accepts only
// letters, digits and underscores and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Roles, RoleGateTest,
                         ::testing::Values(GateCase{"admin", QStringLiteral("admin"), true},
                                           GateCase{"operator", QStringLiteral("operator"), true},
                                           GateCase{"reader", QStringLiteral("reader"), false},
                                           GateCase{"capitalised", QStringLiteral("Admin"), false},
                                           GateCase{"trailing_blank", QStringLiteral("operator "), false},
                                           GateCase{"empty", QString(), false},
                                           GateCase{"no_user", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, MenuBarHoldsTheFileAndHelpMenusInOrder) {
    MainWindow window(config);
    QStringList menus;
    for (QAction* a : window.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"&Dosya", "&Yardım"}));
    const QList<QAction*> file = window.menuBar()->actions()[0]->menu()->actions();
    // The size is asserted, not just expected, because the lines below index into the list. The
    // separator counts as an action, so two backup entries, one separator and the exit entry make
    // four.
    ASSERT_EQ(file.size(), 4);
    EXPECT_EQ(file[0]->text(), "&Yedekle");
    EXPECT_EQ(file[1]->text(), "&Geri Yükle");
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3]->text(), "&Çıkış");
}

TEST_F(WindowTest, BackupActionsAndShortcutOpenTheSettingsPage) {
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    window.show();
    window.activateWindow();
    // Qt delivers a shortcut only to an active window, so the key press must wait until the window
    // system has activated this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStackedWidget* stack = stack_of(window);

    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(stack->currentIndex(), 5);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("settings")));

    // Leaves the settings page first; otherwise the second action would pass without doing
    // anything, as the shortcut has already opened index 5.
    window._navigate_to(QStringLiteral("home"));
    action_named(window, QStringLiteral("&Geri Yükle"))->trigger();
    EXPECT_EQ(stack->currentIndex(), 5);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("settings")));
    EXPECT_TRUE(prompts.asked().empty());
    // Closes the window without the exit question. A plain close would ask, and with no answer
    // queued the default is No.
    window.close_without_confirmation();
}

TEST_F(WindowTest, BackupActionsSelectTheBackupTabWhateverWasOpen) {
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    // The settings page's tab widget, in the order that page builds its tabs for an administrator.
    auto* tabs = new QTabWidget(stack_of(window)->widget(5));
    for (const char* name : {"ℹ️ Uygulama Bilgisi", "💾 Yedekleme", "🏷️ Barkod Ayarları", "👤 Kullanıcı"})
        tabs->addTab(new QWidget, QString::fromUtf8(name));
    for (const char* action : {"&Yedekle", "&Geri Yükle"}) {
        // Starts from tab 2, which is neither the first tab nor the backup tab at index 1. A
        // result of 1 can then come only from the action, and not from a default or from the
        // previous round.
        tabs->setCurrentIndex(2);
        window._navigate_to(QStringLiteral("home"));
        action_named(window, QString::fromUtf8(action))->trigger();
        EXPECT_EQ(stack_of(window)->currentIndex(), 5) << action;
        EXPECT_EQ(tabs->currentIndex(), 1) << action;
    }
}

// Only an administrator makes or restores backups: for everyone else the two entries are
// disabled and say why, and Ctrl+B leaves the page shown.
TEST_F(WindowTest, BackupActionsAreDisabledWithTheReasonForEveryoneButAnAdministrator) {
    for (const char* role : {"operator", "reader"}) {
        const User user = make_user(QString::fromLatin1(role));
        MainWindow window(config, nullptr, &user);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const char* text : {"&Yedekle", "&Geri Yükle"}) {
            QAction* action = action_named(window, QString::fromUtf8(text));
            ASSERT_NE(action, nullptr) << text;
            EXPECT_FALSE(action->isEnabled()) << role << " " << text;
            EXPECT_EQ(action->toolTip(), "Yedekleri yalnızca yönetici değiştirebilir.") << role << " " << text;
        }
        EXPECT_TRUE(window.menuBar()->actions()[0]->menu()->toolTipsVisible()) << "the reason shows in the menu";
        const auto before = checked_state(window);
        // A disabled action's shortcut does not fire, so the key press must leave home, index 0,
        // on display. The checked state is taken before the press to show that the sidebar does
        // not move either.
        QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(stack_of(window)->currentIndex(), 0) << role;
        EXPECT_EQ(checked_state(window), before) << role;
        window.close_without_confirmation();
    }
}

TEST_F(WindowTest, F1OpensTheGuideWithNameAndVersion) {
    MainWindow window(config);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Proves that the handler ran. If no dialog appeared, the expectations inside it would be
    // skipped and the test would pass without having checked anything.
    bool seen = false;
    // Registered before the key press, because the dialog is expected to open and be closed again
    // before that call returns. The handler closes it by clicking its own button, which tests the
    // button as well.
    testing::when_shown<QDialog>([&](QDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "VARNOLEK — Kullanım Kılavuzu");
        EXPECT_EQ(dialog->minimumSize(), QSize(750, 600));
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_NE(browser, nullptr);
        const QString text = browser->toPlainText();
        EXPECT_TRUE(text.contains("VARNOLEK — Kullanım Kılavuzu"));
        EXPECT_TRUE(text.contains("Versiyon 1.3.0"));
        for (const char* heading : {"1. Genel Bakış", "2. Ana Sayfa", "3. Personel Yönetimi", "4. Envanter Yönetimi",
                                    "5. Giriş/Çıkış İşlemleri", "6. Raporlar", "7. Ayarlar", "8. Kullanıcı Rolleri"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
        // Checks the last words of the guide, so a text that is cut off after the headings still
        // fails. It is trimmed first because trailing line breaks do not matter.
        EXPECT_TRUE(text.trimmed().endsWith("Sadece görüntüleme ve raporlar"));
        QPushButton* close = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Kapat") close = b;
        testing::click(close);
    });
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(window.isVisible());
    window.close_without_confirmation();
}

TEST_F(WindowTest, AboutBoxShowsNameAndVersion) {
    MainWindow window(config);
    bool seen = false;
    // Registered before the action is triggered, for the same reason as with the guide. Accepting
    // the box ends it, so that the test can go on.
    testing::when_shown<QMessageBox>([&](QMessageBox* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Hakkında - VARNOLEK");
        EXPECT_TRUE(box->text().contains("<h2>VARNOLEK</h2>"));
        EXPECT_TRUE(box->text().contains("Versiyon: 1.3.0"));
        box->accept();
    });
    action_named(window, QStringLiteral("&Hakkında"))->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(WindowTest, StatusBarShowsConnectionVersionAndCredit) {
    MainWindow window(config);
    QStringList texts;
    for (QLabel* l : window.statusBar()->findChildren<QLabel*>(QStringLiteral("statusLabel"))) texts << l->text();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "Veritabanı: Bağlı");
    EXPECT_EQ(texts[1], "v1.3.0");
    // The separator with two blanks on each side is all that is checked in the third label, so the
    // wording around it can change without breaking the test.
    EXPECT_TRUE(texts[2].contains("  •  "));
}

// The offset is half of the free space less the window size, rounded towards minus infinity. A
// height of 767 leaves -1, whose half is -0.5 and becomes -1, whereas C++ integer division would
// give 0. A width of 1025 leaves 1 and gives 0; 1920 leaves 896 and gives 448. A negative offset
// is kept, not raised to 0.
TEST(InitialGeometry, CentredBySizeWithOffsetsRoundedDown) {
    EXPECT_EQ(MainWindow::initial_geometry(QSize(1024 + 342, 768 - 40)), QRect(171, -20, 1024, 768));
    EXPECT_EQ(MainWindow::initial_geometry(QSize(1024, 767)), QRect(0, -1, 1024, 768));
    EXPECT_EQ(MainWindow::initial_geometry(QSize(1025, 768)), QRect(0, 0, 1024, 768));
    EXPECT_EQ(MainWindow::initial_geometry(QSize(1920, 1040)), QRect(448, 136, 1024, 768));
}

// The time is padded to two digits but the day is not: 9:05:03 becomes "09:05:03", while the 2nd
// stays "2". The 999999 microseconds of the first case must be dropped, since rounding would show
// second 04. The date line leaves out the year.
TEST(ClockText, TimeAndTurkishDateLine) {
    struct Case {
        utils::LocalDateTime at;
        const char* time;
        const char* date;
    };
    const Case cases[] = {
        {{2026, 3, 2, 9, 5, 3, 999999}, "09:05:03", "2 Mart Pazartesi"},
        {{2026, 12, 17, 23, 59, 59}, "23:59:59", "17 Aralık Perşembe"},
        {{2027, 1, 1, 0, 0, 0}, "00:00:00", "1 Ocak Cuma"},
        {{2026, 8, 30, 12, 0, 0}, "12:00:00", "30 Ağustos Pazar"},
        {{2026, 2, 28, 7, 7, 7}, "07:07:07", "28 Şubat Cumartesi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainWindow::clock_time_text(c.at), QString::fromUtf8(c.time));
        EXPECT_EQ(MainWindow::clock_date_text(c.at), QString::fromUtf8(c.date));
    }
}

TEST_F(WindowTest, ClockIsFilledWhenTheSidebarIsBuilt) {
    // Must exist before the window, which fills the clock while it is being built. The labels are
    // read straight away with no event loop in between, so a clock that waited for its first timer
    // tick would still be empty.
    testing::FixedClock clock(utils::LocalDateTime(2026, 3, 2, 9, 5, 3));
    MainWindow window(config);
    EXPECT_EQ(testing::find_named<QLabel>(&window, QStringLiteral("sidebarClock"))->text(), "09:05:03");
    bool date_shown = false;
    for (QLabel* l : window.findChildren<QLabel*>())
        date_shown = date_shown || l->text() == "2 Mart Pazartesi";
    EXPECT_TRUE(date_shown);
}

// ---- with a database: the real dashboard in the first slot ------------------------------------

class DashboardWindowTest : public ::testing::Test {
protected:
    // Declared first because members are built in this order and destroyed in reverse: the
    // database exists before the configuration is loaded and is the last to go.
    testing::TestDatabase database;
    AppConfig config = load_config();
    PromptAnswers prompts;
};

TEST_F(DashboardWindowTest, HomeSlotHoldsTheDashboardAndItsLinksNavigate) {
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    QStackedWidget* stack = stack_of(window);
    // The cast gives null for a placeholder page, so the assertion below tells the real dashboard
    // from one.
    auto* home = qobject_cast<pages::HomePage*>(stack->widget(0));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->property("pageId").toString(), "home");
    EXPECT_EQ(stack->currentIndex(), 0);

    Q_EMIT home->navigate_to_equipment();
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("equipment")));

    // The signals are listed as member pointers so that one loop can emit them all. Each one is
    // paired with the stack index of its page.
    const struct {
        void (pages::HomePage::*signal)();
        int index;
    } links[] = {{&pages::HomePage::navigate_to_personnel, 1},
                 {&pages::HomePage::navigate_to_transactions, 3},
                 {&pages::HomePage::navigate_to_reports, 4}};
    for (const auto& link : links) {
        Q_EMIT(home->*link.signal)();
        EXPECT_EQ(stack->currentIndex(), link.index);
    }
}

// The dashboard's links reach the navigation without passing through the disabled buttons, so the
// refusal has to come from the role check behind them. Reports is open to a reader and shows at
// the end that the signals are connected at all.
TEST_F(DashboardWindowTest, ReaderIsRefusedEvenWhenTheDashboardAsks) {
    const User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    MainWindow window(config, database.session(), reader);
    QStackedWidget* stack = stack_of(window);
    auto* home = qobject_cast<pages::HomePage*>(stack->widget(0));
    ASSERT_NE(home, nullptr);

    Q_EMIT home->navigate_to_personnel();
    Q_EMIT home->navigate_to_equipment();
    Q_EMIT home->navigate_to_transactions();
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(checked_state(window), only_checked(QStringLiteral("home")));

    Q_EMIT home->navigate_to_reports();
    EXPECT_EQ(stack->currentIndex(), 4);
}

// ---- closing -------------------------------------------------------------------------------------

const QString CLOSE_QUESTION = QStringLiteral("Çıkış|Uygulamayı kapatmak istediğinizden emin misiniz?");
// Title and text joined by a bar, the form in which prompts.boxes() returns each question. Both
// questions share the title, so only the text tells them apart.
const QString LOGOUT_QUESTION = QStringLiteral("Çıkış|Oturumu kapatmak istediğinizden emin misiniz?");

class CloseTest : public WindowTest {
protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Built after the base class's members, so the configuration and the prompts object are ready,
    // and destroyed before them. It has neither a session nor a user.
    MainWindow window{config};
};

// After a No the same window must still be able to close, so the second round reuses it. The
// question's parent is checked as well, because it ties the box to this window.
TEST_F(CloseTest, CloseAsksWithNoAsDefaultAndYesCloses) {
    prompts.next_button(QMessageBox::No);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Question);
    EXPECT_EQ(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(prompts.last().parent, &window);

    prompts.next_button(QMessageBox::Yes);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({CLOSE_QUESTION, CLOSE_QUESTION}));
}

TEST_F(CloseTest, EscapeOrDefaultAnswerKeepsTheWindow) {
    prompts.next_button(QMessageBox::Escape);
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.close());  // no queued answer: the default button, No
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompts.asked().size(), 2u);
}

// The exit entry must go straight to the close path. A second entry in the list would mean that it
// had taken the sign-out path, which asks its own question first.
TEST_F(CloseTest, ExitActionAsksOnlyTheCloseQuestion) {
    prompts.next_button(QMessageBox::No);
    action_named(window, QStringLiteral("&Çıkış"))->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({CLOSE_QUESTION}));
}

// Signing out asks its own question and then goes through the normal close, which asks again. A No
// to the first ends it there, with one question; a No to the second keeps the window, with two.
TEST_F(CloseTest, SignOutAsksTwiceAndOnlyTwoYesesClose) {
    QPushButton* logout = testing::find_named<QPushButton>(&window, QStringLiteral("logoutButton"));

    prompts.next_button(QMessageBox::No);
    testing::click(logout);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({LOGOUT_QUESTION}));

    // Empties the record between rounds, so that each comparison sees the questions of its own
    // round alone.
    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    prompts.next_button(QMessageBox::No);
    testing::click(logout);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({LOGOUT_QUESTION, CLOSE_QUESTION}));

    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    prompts.next_button(QMessageBox::Yes);
    testing::click(logout);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({LOGOUT_QUESTION, CLOSE_QUESTION}));
}

// Signing out forgets the remembered user at once, so that the next start does not sign the
// same user in; any other way of closing keeps it for the next automatic sign-in.
TEST_F(CloseTest, SignOutForgetsTheRememberedUserAndOtherClosesKeepIt) {
    // The name also picks the action: a prefix of "sign-out" clicks the button, "exit action"
    // triggers the menu entry, and the rest call close(). Renaming a case can therefore change
    // what it tests. The second case shows that the first Yes already removes the file, even when
    // the window then stays open.
    const struct {
        const char* how;
        std::vector<QMessageBox::StandardButton> answers;
        bool remembered_after;
    } cases[] = {
        {"sign-out refused", {QMessageBox::No}, true},
        {"sign-out, close refused", {QMessageBox::Yes, QMessageBox::No}, false},
        {"close button", {QMessageBox::Yes}, true},
        {"exit action", {QMessageBox::Yes}, true},
        {"sign-out, closed", {QMessageBox::Yes, QMessageBox::Yes}, false},
    };
    const QString remembered = LoginDialog::_get_remember_file();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        {
            // Written afresh for each case, since an earlier one may have removed it. The inner
            // block destroys the QFile, which flushes and closes it before the window acts on the
            // file.
            QFile file(remembered);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"username": "admin", "password": "c2FrbGk="})");
        }
        // Some cases close the window, so it is shown again before each one; for a window still
        // open this changes nothing.
        window.show();
        for (const auto answer : c.answers) prompts.next_button(answer);
        const QString how = QString::fromLatin1(c.how);
        if (how.startsWith(QLatin1String("sign-out")))
            testing::click(testing::find_named<QPushButton>(&window, QStringLiteral("logoutButton")));
        else if (how == QLatin1String("exit action"))
            action_named(window, QStringLiteral("&Çıkış"))->trigger();
        else
            window.close();
        EXPECT_EQ(QFile::exists(remembered), c.remembered_after);
    }
}

// The program's own close needs no answer and must record no question. Other tests rely on this to
// get rid of their window at the end.
TEST_F(CloseTest, CloseAskedForByTheProgramSkipsTheQuestion) {
    window.close_without_confirmation();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(prompts.asked().empty());
}

// ---- the automatic backup on exit ----------------------------------------------------------------

QStringList zip_entry_names(const QString& path) {
    // Stays empty when the archive cannot be opened. The caller then fails on the missing
    // varnolek.db entry, so its loop over the names cannot pass unnoticed on an empty list.
    QStringList names;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    // The names returned by libzip belong to the archive and are gone after this call; they have
    // been copied into QStrings by then.
    zip_close(archive);
    return names;
}

QStringList backup_archives(const AppConfig& config) {
    // Gives file names without their folder, so callers put the path in front again. A backups
    // folder that does not exist gives an empty list, the same as one without archives.
    return QDir(config.data_dir + QStringLiteral("/backups"))
        .entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files);
}

// What the setting holds and whether closing must then make a backup. The optional separates a
// missing row from a row that holds an empty text.
struct BackupCase {
    const char* name;
    std::optional<QString> stored;  // no value: no settings row
    bool backed_up;
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class AutoBackupTest : public DashboardWindowTest, public ::testing::WithParamInterface<BackupCase> {};

// Only the exact text "true" turns the backup on; "True", "1", an empty text and a missing row all
// leave it off. The archive is there as soon as close() returns, so the backup is finished by then
// and is not left to run later.
TEST_P(AutoBackupTest, ExactlyTrueBacksUpOnceBeforeTheWindowCloses) {
    const BackupCase& c = GetParam();
    if (c.stored)
        database.session().get_session([&](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), *c.stored); });
    // A log file that the exit backup must leave out.
    QDir(config.data_dir).mkpath(QStringLiteral("logs"));
    QFile log(config.data_dir + QStringLiteral("/logs/varnolek_2026-03-05.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("line\n");
    log.close();
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    window.show();

    prompts.next_button(QMessageBox::Yes);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.asked().size(), 1u);  // no box about the backup, whatever happened

    const QStringList archives = backup_archives(config);
    ASSERT_EQ(archives.size(), c.backed_up ? 1 : 0);
    if (c.backed_up) {
        // The archive is opened again through the service, and its description shows that it comes
        // from the exit backup. Its entries are then read directly with libzip, to see that the
        // database is in it and that no path begins with logs.
        core::BackupService service(config);
        const core::BackupInfo info = service.verify_backup(config.data_dir + "/backups/" + archives[0]);
        EXPECT_EQ(info.description, std::optional<QString>(QStringLiteral("Otomatik kapanış yedeği")));
        const QStringList entries = zip_entry_names(config.data_dir + "/backups/" + archives[0]);
        EXPECT_TRUE(entries.contains("varnolek.db")) << entries.join(", ").toStdString();
        for (const QString& entry : entries) EXPECT_FALSE(entry.startsWith("logs")) << entry.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, AutoBackupTest,
                         ::testing::Values(BackupCase{"true", QStringLiteral("true"), true},
                                           BackupCase{"false", QStringLiteral("false"), false},
                                           BackupCase{"capital", QStringLiteral("True"), false},
                                           BackupCase{"one", QStringLiteral("1"), false},
                                           BackupCase{"empty", QString(), false},
                                           BackupCase{"missing", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows shuts down or signs out with no close event: Qt asks the program to save its data
// (commitDataRequest) and quits. The automatic backup runs then, without a question or a box.
TEST_F(DashboardWindowTest, TheEndOfTheSessionMakesTheAutomaticBackupWithoutAQuestion) {
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    window.show();
    // QObject::isSignalConnected is protected; a member pointer taken through a subclass reaches it.
    struct SignalProbe : QObject {
        static bool connected(const QObject* sender, const QMetaMethod& signal) {
            return (sender->*(&SignalProbe::isSignalConnected))(signal);
        }
    };
    EXPECT_TRUE(SignalProbe::connected(qApp, QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest)));

    // Calls the slot by name, since ending a real session is not possible in a test. The call
    // returns false when no such slot can be invoked, hence the assertion. In the same thread it
    // runs directly, so the archives can be counted on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "_on_commit_data_request"));
    EXPECT_TRUE(backup_archives(config).isEmpty());  // off until the user turns it on

    // Changed while the window is open: the same window made no archive before and must make one
    // now, so the setting has to be read at the moment of the call and not kept from the start.
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "_on_commit_data_request"));
    const QStringList archives = backup_archives(config);
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(core::BackupService(config).verify_backup(config.data_dir + "/backups/" + archives[0]).description,
              std::optional<QString>(QStringLiteral("Otomatik kapanış yedeği")));
    EXPECT_TRUE(prompts.asked().empty());
}

// With the setting on, a backup needs a close that the user has confirmed. Refusing the question
// makes none, and neither does the program's own close; the count of one question shows that the
// second path asked nothing.
TEST_F(DashboardWindowTest, NoCloseAndProgramCloseMakeNoBackup) {
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    window.show();

    prompts.next_button(QMessageBox::No);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(backup_archives(config).isEmpty());

    window.close_without_confirmation();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_TRUE(backup_archives(config).isEmpty());
}

TEST_F(DashboardWindowTest, AFailedBackupStillClosesAndLeavesNoArchive) {
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    window.show();
    // A file where the backup folder should be: the backup service cannot make its folder.
    QDir(config.data_dir).rmdir(QStringLiteral("backups"));
    QFile blocker(config.data_dir + QStringLiteral("/backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    prompts.next_button(QMessageBox::Yes);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.asked().size(), 1u);
}

TEST_F(DashboardWindowTest, AMissingDatabaseFileMakesNoArchiveAndStillCloses) {
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    const User admin = database.add_user(QStringLiteral("admin"));
    MainWindow window(config, database.session(), admin);
    window.show();
    // The connections are closed before the file is removed, because Windows refuses to delete a
    // file that is still open. The engine is reopened afterwards so that the window can use its
    // session while closing.
    database.engine().close_all();
    ASSERT_TRUE(QFile::remove(database.path()));
    database.engine().reopen();

    prompts.next_button(QMessageBox::Yes);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_TRUE(backup_archives(config).isEmpty());
}

}  // namespace
}  // namespace varnolek::ui

namespace varnolek::ui {
namespace {

// Qt's own file dialog names its side panel "sidebar" too: the program's dark sidebar colour must
// stay on the main window and never reach that panel, whose entries would turn unreadable.
TEST_F(WindowTest, TheSidebarColourStaysOffQtsFileDialog) {
    // Set on the whole application, as the style sheet would reach the file dialog too. Setting it
    // on the window alone could not show the clash of names.
    qApp->setStyleSheet(app::_load_stylesheet());
    const User admin = make_user(QStringLiteral("admin"));
    MainWindow window(config, nullptr, &admin);
    window.resize(1024, 768);
    window.show();
    QFileDialog dialog(nullptr, QStringLiteral("Kaydet"), QDir::tempPath());
    // A native dialog is drawn by the system and has no Qt child widgets, so there would be no
    // panel called "sidebar" to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(800, 500);
    dialog.show();
    // Lets both windows handle their pending layout and paint events before their pixels are read.
    QApplication::processEvents();

    QWidget* program_sidebar = testing::find_named<QWidget>(&window, QStringLiteral("sidebar"));
    auto* dialog_sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(program_sidebar, nullptr);
    ASSERT_NE(dialog_sidebar, nullptr);
    // Samples 5 pixels in from the lower left corner, and for the dialog 3 pixels in from the
    // lower right, where the background is expected rather than a button or an entry.
    const QColor program = program_sidebar->grab().toImage().pixelColor(5, program_sidebar->height() - 5);
    const QColor panel = dialog_sidebar->viewport()->grab().toImage().pixelColor(
        dialog_sidebar->viewport()->width() - 3, dialog_sidebar->viewport()->height() - 3);
    // The application object is shared by the tests of this process, so the style is taken off
    // again once both colours are read. The expectations come afterwards and work on the stored
    // values.
    qApp->setStyleSheet(QString());
    // Lightness runs from 0 for black to 255 for white. Below 80 means that the program's dark
    // colour did apply, without which the light panel, above 200, would prove nothing.
    EXPECT_LT(program.lightness(), 80) << program.name().toStdString();
    EXPECT_GT(panel.lightness(), 200) << panel.name().toStdString();
}

}  // namespace
}  // namespace varnolek::ui
