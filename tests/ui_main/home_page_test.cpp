/*
 * Checks the home page against a test database and a clock fixed at one moment, reading its cards,
 * table, labels and buttons by member or object name. The page loads its figures when it is
 * constructed and again when the refresh button is clicked, so rows and clock must be set before
 * the page is made. Small helpers turn cards and table rows into string lists, which lets a test
 * compare a whole state at once.
 */
#include "varnolek/ui/pages/home_page.h"

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "tests/support/printers.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace varnolek::ui::pages {
namespace {

using namespace db::models;
using testing::FixedClock;
using utils::LocalDateTime;

const QString CIKIS = QString::fromLatin1(TransactionType::CIKIS);
const QString GIRIS = QString::fromLatin1(TransactionType::GIRIS);

// A card that is not found gives a text no count can equal, so the comparison fails instead of the
// test crashing on a null pointer.
QString card_value(const HomePage& page, const char* member) {
    auto* card = testing::find_member<StatCard>(&page, member);
    return card ? card->value() : QStringLiteral("<no card>");
}

// The order is fixed, as tests also pick single figures by index: people, equipment, out today, in
// today, so [2] is out today.
QStringList figures(const HomePage& page) {
    return {card_value(page, "_personnel_card"), card_value(page, "_equipment_card"),
            card_value(page, "_out_today_card"), card_value(page, "_in_today_card")};
}

QTableWidget* recent_table(const HomePage& page) { return testing::find_member<QTableWidget>(&page, "_recent_table"); }

QStringList row_texts(const QTableWidget* table, int row) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) texts << (table->item(row, c) ? table->item(row, c)->text() : "<none>");
    return texts;
}

// Each test gets a new fixture. The member order matters: admin and category are stored through
// database while the fixture is being built, so database must be declared before them.
class HomePageTest : public ::testing::Test {
protected:
    testing::TestDatabase database;
    // Thursday 5 March 2026, 14:30.
    FixedClock clock{LocalDateTime(2026, 3, 5, 14, 30, 0)};
    testing::PromptAnswers prompts;
    User admin = database.add_user(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Ayşe Çınar"));
    std::int64_t category = database.add_category(QStringLiteral("Tabanca")).id;
};

TEST_F(HomePageTest, EmptyDatabaseShowsZerosAndAnEmptyTable) {
    HomePage page(database.session(), admin);
    EXPECT_EQ(figures(page), QStringList({"0", "0", "0", "0"}));
    QTableWidget* table = recent_table(page);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Tarih/Saat", "Tip", "Barkod", "Ekipman", "Personel"}));
}

TEST_F(HomePageTest, CountsActivePeopleEveryItemAndTodaysMovementsFromMidnight) {
    const auto ali = database.add_personnel("S1");
    database.add_personnel("S2", "Veli", "Kaya");
    database.add_personnel("S3", "Eski", "Personel", std::nullopt, /*is_active=*/false);
    const std::int64_t a = database.add_item("B1", category, "aktif").id;
    const std::int64_t b = database.add_item("B2", category, "arizali").id;
    database.add_item("B3", category, "hurda");
    database.add_item("B4", category, "kayip");

    const LocalDateTime midnight(2026, 3, 5);
    // One microsecond before midnight is 4 March 23:59:59.999999 and must not count; the next row,
    // at exactly 00:00, shows that the lower bound is inclusive.
    database.add_transaction(a, ali.id, CIKIS, midnight - std::chrono::microseconds(1), admin.id);  // yesterday
    database.add_transaction(a, ali.id, GIRIS, midnight, admin.id);                                  // counts
    database.add_transaction(a, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 9, 0), admin.id);
    database.add_transaction(b, ali.id, CIKIS, LocalDateTime(2026, 3, 6, 8, 0), admin.id);  // later than now: counts

    HomePage page(database.session(), admin);
    // Two of three people are active, and all four items count whatever their status. Out today is
    // the 09:00 CIKIS plus the one of 6 March, as no upper bound applies; in today is the midnight
    // GIRIS.
    EXPECT_EQ(figures(page), QStringList({"2", "4", "2", "1"}));
}

TEST_F(HomePageTest, RecentTableShowsTheTenNewestWithTheirTexts) {
    const auto ali = database.add_personnel("S1", "Ali", "Yılmaz");
    const auto plain = database.add_item("TAB-001", category);
    const auto branded = database.add_item("TAB-002", category, "aktif", QStringLiteral("Canik"), QStringLiteral("TP9"));
    // Odd days are CIKIS and even days GIRIS, so 13 February goes out and 12 February comes in.
    // With the two rows below that makes 15 movements, of which five must drop out.
    for (int day = 1; day <= 13; ++day)
        database.add_transaction(plain.id, ali.id, day % 2 ? CIKIS : GIRIS, LocalDateTime(2026, 2, day, 10, 0), admin.id);
    database.add_transaction(branded.id, std::nullopt, GIRIS, LocalDateTime(2026, 3, 4, 8, 15, 30), admin.id);
    database.add_transaction(branded.id, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 14, 7, 59), admin.id);

    HomePage page(database.session(), admin);
    QTableWidget* table = recent_table(page);
    ASSERT_EQ(table->rowCount(), 10);
    // The time is cut to the minute, not rounded: 14:07:59 reads 14:07.
    EXPECT_EQ(row_texts(table, 0), QStringList({"05.03.2026 14:07", "📤", "TAB-002", "Canik TP9", "Ali Yılmaz"}));
    EXPECT_EQ(row_texts(table, 1), QStringList({"04.03.2026 08:15", "📥", "TAB-002", "Canik TP9", "-"}));
    // TAB-001 was added without brand and model, so its barcode stands in the equipment column
    // too.
    EXPECT_EQ(row_texts(table, 2), QStringList({"13.02.2026 10:00", "📤", "TAB-001", "TAB-001", "Ali Yılmaz"}));
    EXPECT_EQ(row_texts(table, 3)[1], "📥");
    // The oldest shown is the tenth newest: 6 February; 1 to 5 February fall off.
    EXPECT_EQ(table->item(9, 0)->text(), "06.02.2026 10:00");
    EXPECT_EQ(table->item(0, 1)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(table->isSortingEnabled());
}

TEST_F(HomePageTest, NothingReloadsUntilTheRefreshButton) {
    const auto ali = database.add_personnel("S1");
    const auto item = database.add_item("B1", category);
    HomePage page(database.session(), admin);
    EXPECT_EQ(figures(page), QStringList({"1", "1", "0", "0"}));

    database.add_transaction(item.id, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 14, 0), admin.id);
    page.show();
    EXPECT_EQ(figures(page)[2], "0");
    EXPECT_EQ(recent_table(page)->rowCount(), 0);

    testing::click(testing::find_member<QPushButton>(&page, "_refresh_button"));
    EXPECT_EQ(figures(page), QStringList({"1", "1", "1", "0"}));
    EXPECT_EQ(recent_table(page)->rowCount(), 1);
}

TEST_F(HomePageTest, ALoadFailureKeepsWhatWasCountedAndSaysNothing) {
    const auto ali = database.add_personnel("S1");
    const auto item = database.add_item("B1", category);
    database.add_transaction(item.id, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 9, 0), admin.id);
    HomePage page(database.session(), admin);
    EXPECT_EQ(figures(page), QStringList({"1", "1", "1", "0"}));

    // The extra person makes the refresh visible: 1 becomes 2 only if the people were read again
    // before the failure.
    database.add_personnel("S2", "Veli", "Kaya");
    // Taking the table away makes the movement queries fail while people and equipment can still
    // be read.
    database.session().get_session([](db::Session& s) { s.db().exec("DROP TABLE transactions"); });
    testing::click(testing::find_member<QPushButton>(&page, "_refresh_button"));

    // The two counts before the failing one were updated; the others and the table keep nothing new.
    EXPECT_EQ(figures(page), QStringList({"2", "1", "1", "0"}));
    EXPECT_EQ(recent_table(page)->rowCount(), 0);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(HomePageTest, HeaderGreetsByNameAndShowsDateAndRole) {
    struct Case {
        QString role, full_name, username;
        LocalDateTime day;
        QString greeting, line;
    };
    // The cases cover the fallbacks: an empty full name gives the username, and a role is matched
    // by exact case, so "Admin" reads Bilinmiyor. The day has no leading zero.
    const Case cases[] = {
        {"admin", "Ayşe Çınar", "ayse", {2026, 1, 5, 8, 0}, "Hoş geldiniz, Ayşe Çınar",
         "5 Ocak 2026, Pazartesi | Rol: Yönetici"},
        {"operator", "", "mehmet", {2027, 1, 1, 0, 0}, "Hoş geldiniz, mehmet", "1 Ocak 2027, Cuma | Rol: Operatör"},
        {"reader", "Okur", "okur", {2026, 8, 30, 23, 59}, "Hoş geldiniz, Okur", "30 Ağustos 2026, Pazar | Rol: Okuyucu"},
        {"Admin", "X", "x", {2026, 12, 17, 12, 0}, "Hoş geldiniz, X", "17 Aralık 2026, Perşembe | Rol: Bilinmiyor"},
        // A stored name is shown as typed, never read as markup.
        {"admin", "<b>Ali</b>", "ali", {2026, 1, 5, 8, 0}, "Hoş geldiniz, <b>Ali</b>",
         "5 Ocak 2026, Pazartesi | Rol: Yönetici"},
    };
    for (const Case& c : cases) {
        clock.set(c.day);
        User user = admin;
        user.role = c.role;
        user.full_name = c.full_name;
        user.username = c.username;
        HomePage page(database.session(), user);
        EXPECT_EQ(testing::find_member<QLabel>(&page, "_greeting_label")->text(), c.greeting);
        EXPECT_EQ(testing::find_member<QLabel>(&page, "_greeting_label")->textFormat(), Qt::PlainText);
        EXPECT_EQ(testing::find_member<QLabel>(&page, "_date_label")->text(), c.line);
    }
}

struct LinkCase {
    const char* role;
    bool gated_open;
};
// GoogleTest finds this by argument type, so it stays in the namespace of LinkCase; without it a
// failed case could print as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << "role \"" << c.role << '"'; }

// Adds only the parameter interface, because HomePageTest already derives from Test and
// TestWithParam would bring in a second Test base.
class QuickLinkTest : public HomePageTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(QuickLinkTest, GatedCardsFollowTheRoleAndEachClickEmitsOnce) {
    User user = admin;
    user.role = QString::fromLatin1(GetParam().role);
    HomePage page(database.session(), user);
    page.show();

    struct Link {
        const char* page_id;
        void (HomePage::*signal)();
        bool gated;
    };
    // The order must match the order in which the cards are found, since both are walked with one
    // index.
    const Link links[] = {{"personnel", &HomePage::navigate_to_personnel, true},
                          {"equipment", &HomePage::navigate_to_equipment, true},
                          {"transactions", &HomePage::navigate_to_transactions, true},
                          {"reports", &HomePage::navigate_to_reports, false}};
    const auto cards = testing::find_all_named<QuickActionCard>(&page, QStringLiteral("quickActionCard"));
    ASSERT_EQ(cards.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Link& link = links[i];
        QuickActionCard* card = cards[i];
        // The reports card is open to every role tested; the other three follow the case, so
        // "reader" gets them disabled with the tooltip.
        const bool open = !link.gated || GetParam().gated_open;
        EXPECT_EQ(card->property("pageId").toString(), link.page_id);
        EXPECT_EQ(card->isEnabled(), open) << link.page_id;
        EXPECT_EQ(card->toolTip(), open ? QString() : QStringLiteral("Bu sayfaya erişim yetkiniz yok"));
        // A new spy for each card, created before the click, starts at 0; a click on a disabled
        // card must leave it there.
        QSignalSpy spy(&page, link.signal);
        testing::click(testing::find_named<QPushButton>(card, QStringLiteral("primaryButton")));
        EXPECT_EQ(spy.count(), open ? 1 : 0) << link.page_id;
    }
}

// The role check is exact: OPERATOR and the empty role are treated like reader, with the gated
// cards closed.
INSTANTIATE_TEST_SUITE_P(Roles, QuickLinkTest,
                         ::testing::Values(LinkCase{"admin", true}, LinkCase{"operator", true},
                                           LinkCase{"reader", false}, LinkCase{"OPERATOR", false}, LinkCase{"", false}),
                         [](const auto& info) {
                             // GoogleTest does not accept an empty test name, so the empty role
                             // needs a word of its own.
                             return std::string(*info.param.role ? info.param.role : "empty");
                         });

TEST_F(HomePageTest, QuickCardDescriptionIsNeverShown) {
    HomePage page(database.session(), admin);
    // findChildren searches the whole widget tree, so the description may not sit in a label at
    // any depth, cards included.
    for (QLabel* label : page.findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Personel kayıtlarını görüntüle ve yönet");
}

}  // namespace
}  // namespace varnolek::ui::pages
