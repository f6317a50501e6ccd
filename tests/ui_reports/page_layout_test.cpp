// The page as built: tabs, filters, buttons, cards, the category filter and the personnel search.
#include "tests/ui_reports/report_page_fixture.h"

#include <QGroupBox>

namespace varnolek::testing {
namespace {

using utils::LocalDateTime;

// Checks the page as it is built and how its cards, category filter and personnel search follow
// the database. Most tests build a page, read its widgets by their member names, change the stored
// data, and then show the page or refresh it before reading again. Entry and its two helper
// functions turn a combo box into values that can be compared whole. PersonnelSearch adds a fixed
// set of people and a ready page for the search tests.
struct Entry {
    QString text;
    QVariant data;
};

// Keeps the item data as a QVariant, so that an entry without data can be told from one with an
// empty text.
std::vector<Entry> entries(const QComboBox* box) {
    std::vector<Entry> out;
    for (int i = 0; i < box->count(); ++i) out.push_back({box->itemText(i), box->itemData(i)});
    return out;
}

// For checks where the order and wording of the entries matter but not the values behind them.
QStringList entry_texts(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

TEST_F(ReportPageTest, FreshPageShowsFourTabsWithGenerateOnAndExportOff) {
    const auto page = make_page();
    auto* tabs = member<QTabWidget>(*page, "_tabs");
    ASSERT_NE(tabs, nullptr);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i);
    EXPECT_EQ(labels, QStringList({"📋 Personel Zimmet", "📦 Ekipman Durumu", "📊 İşlem Geçmişi", "📈 Envanter Özeti"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(find_named<QLabel>(page.get(), "pageTitle")->text(), "Raporlar");

    for (const char* prefix : {"_personnel_", "_equip_", "_trans_", "_summary_"}) {
        const std::string p(prefix);
        // This local pointer hides the fixture's generate() helper within the loop; the loop just
        // reads the widgets and creates no report.
        QPushButton* generate = button(*page, (p + "generate_btn").c_str());
        QPushButton* excel = button(*page, (p + "excel_btn").c_str());
        QPushButton* pdf = button(*page, (p + "pdf_btn").c_str());
        // Stops at a missing button, since the lines below use the three pointers without a
        // further check.
        ASSERT_TRUE(generate && excel && pdf) << p;
        EXPECT_EQ(generate->text(), "Rapor Oluştur") << p;
        EXPECT_EQ(excel->text(), "Excel İndir") << p;
        EXPECT_EQ(pdf->text(), "PDF İndir") << p;
        EXPECT_TRUE(generate->isEnabled()) << p;
        EXPECT_FALSE(excel->isEnabled()) << p;
        EXPECT_FALSE(pdf->isEnabled()) << p;
        EXPECT_EQ(excel->toolTip(), "Önce rapor oluşturun.") << p;
        EXPECT_EQ(pdf->toolTip(), "Önce rapor oluşturun.") << p;
        EXPECT_TRUE(generate->toolTip().isEmpty()) << p;
        EXPECT_TRUE(preview(*page, (p + "preview").c_str())->isReadOnly()) << p;
        EXPECT_TRUE(preview(*page, (p + "preview").c_str())->toPlainText().isEmpty()) << p;
    }

    // Three tabs carry a filter group; the summary tab has its note instead.
    for (int i = 0; i < 3; ++i) {
        // findChildren looks through the whole tab and not just its direct children, so a second
        // group nested deeper would also fail the count.
        const auto groups = tabs->widget(i)->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 1) << i;
        EXPECT_EQ(groups.first()->title(), "Filtreler");
    }
    EXPECT_TRUE(tabs->widget(3)->findChildren<QGroupBox*>().isEmpty());
    EXPECT_EQ(member<QLabel>(*page, "_summary_note")->text(),
              "Envanter özeti raporu, tüm sistemin anlık durumunu gösterir.");
}

TEST_F(ReportPageTest, FilterEntriesCarryTheStoredValues) {
    const auto page = make_page();
    // An ASSERT inside leaves just this lambda: after a wrong count the test goes on with the next
    // combo box.
    const auto expect_entries = [](const QComboBox* box, const std::vector<std::pair<QString, QString>>& expected) {
        const auto got = entries(box);
        ASSERT_EQ(got.size(), expected.size()) << box->property("member").toString().toStdString();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, expected[i].first);
            // A null expected value stands for "no data at all". That is what marks "Tümü" as no
            // filter, as opposed to a filter for an empty text.
            if (expected[i].second.isNull())
                EXPECT_FALSE(got[i].data.isValid()) << got[i].text.toStdString();
            else
                EXPECT_EQ(got[i].data.toString(), expected[i].second);
        }
    };
    // Pairs the Turkish label with the value stored in the database, which is spelled without
    // Turkish letters.
    expect_entries(combo(*page, "_equip_status_filter"),
                   {{"Tümü", {}}, {"Aktif", "aktif"}, {"Arızalı", "arizali"}, {"Hurda", "hurda"}, {"Kayıp", "kayip"}});
    expect_entries(combo(*page, "_trans_type_filter"), {{"Tümü", {}}, {"Çıkış", "CIKIS"}, {"Giriş", "GIRIS"}});
    expect_entries(combo(*page, "_personnel_filter"), {{"Tümü", {}}});
    expect_entries(combo(*page, "_equip_category_filter"), {{"Tümü", {}}});
    EXPECT_EQ(member<QLineEdit>(*page, "_personnel_search")->placeholderText(), "Personel ara...");
}

TEST_F(ReportPageTest, PeriodRunsFromThirtyDaysBeforeTheBuildDayToThatDay) {
    const auto page = make_page();
    auto* start = member<QDateEdit>(*page, "_trans_start_date");
    auto* end = member<QDateEdit>(*page, "_trans_end_date");
    // 30 days before 5 March 2026: 5 days back is 28 February, and 25 more is 3 February.
    EXPECT_EQ(start->date(), QDate(2026, 2, 3));
    EXPECT_EQ(end->date(), QDate(2026, 3, 5));
    EXPECT_EQ(start->text(), "03.02.2026");
    EXPECT_EQ(end->text(), "05.03.2026");
    EXPECT_TRUE(start->calendarPopup());
    EXPECT_TRUE(end->calendarPopup());

    // Past midnight the page keeps the period of the day it was built.
    clock.set(LocalDateTime(2026, 3, 6, 0, 0, 1));
    EXPECT_EQ(end->date(), QDate(2026, 3, 5));
}

// Follows the four cards from their placeholders through the first showing, a generation and a
// refresh.
TEST_F(ReportPageTest, CardsShowTheSummaryFiguresOnceThePageIsShown) {
    const std::int64_t rifles = category(QStringLiteral("Tüfek"));
    const auto ali = database.add_personnel("S1", "Ali", "Demir");
    database.add_personnel("S2", "Veli", "Kaya");
    database.add_personnel("S3", "Eski", "Er", std::nullopt, /*is_active=*/false);
    std::vector<std::int64_t> items;
    // T-1 to T-6 stand at index 0 to 5, so items[5] is T-6.
    for (int i = 1; i <= 6; ++i) items.push_back(database.add_item(QString("T-%1").arg(i), rifles).id);
    // Yesterday: one item out. Today: three issues, two returns; items 1 and 4 end up out, plus item 6.
    database.add_transaction(items[5], ali.id, CIKIS, LocalDateTime(2026, 3, 4, 9, 0), admin.id);
    for (int i = 0; i < 3; ++i)
        database.add_transaction(items[static_cast<std::size_t>(i)], ali.id, CIKIS, LocalDateTime(2026, 3, 5, 8, i), admin.id);
    database.add_transaction(items[1], ali.id, GIRIS, LocalDateTime(2026, 3, 5, 10, 0), admin.id);
    database.add_transaction(items[2], ali.id, GIRIS, LocalDateTime(2026, 3, 5, 10, 1), admin.id);

    const auto page = make_page();
    // Built at sign-in, the page reads its figures when it is shown, on a worker.
    EXPECT_EQ(cards(*page), QStringList({"…", "…", "…", "…"}));
    page->show();
    // Six items; out are items[5] since yesterday and items[0] since today, because items[1] and
    // items[2] came back. Two people are active, and 3 issues and 2 returns make 5 for today.
    EXPECT_EQ(cards(*page), QStringList({"6", "2", "2", "5"}));

    // Each card: the value label first, with the large font, the title second.
    const std::pair<const char*, const char*> titles[] = {{"_card_total", "Toplam Ekipman"},
                                                          {"_card_out", "Dışarıda"},
                                                          {"_card_personnel", "Aktif Personel"},
                                                          {"_card_today", "Bugün İşlem"}};
    for (const auto& [name, title] : titles) {
        // findChildren gives the labels in the order in which they were added to the card, so the
        // order itself is checked here, too.
        const auto labels = member<QFrame>(*page, name)->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2) << name;
        EXPECT_TRUE(labels[0]->styleSheet().contains("24pt")) << name;
        EXPECT_FALSE(labels[1]->styleSheet().contains("24pt")) << name;
        EXPECT_EQ(labels[1]->text(), QString::fromUtf8(title));
    }

    // Later changes reach the cards with every generation and every time the page is shown.
    database.add_transaction(items[3], ali.id, CIKIS, LocalDateTime(2026, 3, 5, 12, 0), admin.id);
    // The cards have to follow whichever report is generated, here the transaction list: one more
    // issue makes 3 items out and 6 transactions today.
    generate(*page, "_trans_generate_btn");
    EXPECT_EQ(cards(*page), QStringList({"6", "3", "2", "6"}));
    page->refresh_data();
    EXPECT_EQ(cards(*page), QStringList({"6", "3", "2", "6"}));
}

// The page is built at sign-in and shown later: the figures are those of the showing.
TEST_F(ReportPageTest, CardsAndCategoriesAreFreshEachTimeThePageIsShown) {
    const auto page = make_page();
    page->show();
    EXPECT_EQ(cards(*page), QStringList({"0", "0", "0", "0"}));
    // The page has to be hidden first, because show() on a visible page does not count as a new
    // showing and would read nothing.
    page->hide();
    const std::int64_t rifles = category(QStringLiteral("Tüfek"));
    const auto ali = database.add_personnel("S1", "Ali", "Demir");
    const auto item = database.add_item("T-1", rifles);
    database.add_item("T-2", rifles);
    database.add_transaction(item.id, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 8, 0), admin.id);
    page->show();
    EXPECT_EQ(cards(*page), QStringList({"2", "1", "1", "1"}));
    EXPECT_EQ(entry_texts(combo(*page, "_equip_category_filter")), QStringList({"Tümü", "Tüfek"}));

    page->hide();
    category(QStringLiteral("Bıçak"));
    // The new item goes into the old category, so the card's total and the new filter entry
    // "Bıçak" are two separate changes to notice.
    database.add_item("B-1", rifles);
    page->show();
    EXPECT_EQ(cards(*page), QStringList({"3", "1", "1", "1"}));
    EXPECT_EQ(entry_texts(combo(*page, "_equip_category_filter")), QStringList({"Tümü", "Bıçak", "Tüfek"}));

    // A failure while showing keeps the figures and says nothing: the page still opens.
    page->hide();
    database.engine().close_all();
    page->show();
    database.engine().reopen();
    // The same figures as before the failure, not zeros and not the placeholders of a fresh page.
    EXPECT_EQ(cards(*page), QStringList({"3", "1", "1", "1"}));
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(ReportPageTest, EmptyDatabaseShowsZeroCardsAndOnlyTumu) {
    const auto page = make_page();
    page->show();
    EXPECT_EQ(cards(*page), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(entry_texts(combo(*page, "_equip_category_filter")), QStringList({"Tümü"}));
}

// The categories are stored in the opposite order to their names, so the list shows that it is
// sorted.
TEST_F(ReportPageTest, CategoryFilterListsCategoriesByNameAndKeepsTheChoiceOnARefresh) {
    const std::int64_t rifle = category(QStringLiteral("Tüfek"));
    const std::int64_t pistol = category(QStringLiteral("Tabanca"));
    const auto page = make_page();
    QComboBox* box = combo(*page, "_equip_category_filter");
    EXPECT_EQ(entry_texts(box), QStringList({"Tümü", "Tabanca", "Tüfek"}));
    EXPECT_EQ(box->itemData(1).toLongLong(), pistol);
    EXPECT_EQ(box->itemData(2).toLongLong(), rifle);

    choose(box, "Tüfek");
    category(QStringLiteral("Bıçak"));
    // A new category does not appear by itself; the list waits for the next refresh.
    EXPECT_EQ(box->count(), 3);
    page->refresh_data();
    EXPECT_EQ(entry_texts(box), QStringList({"Tümü", "Bıçak", "Tabanca", "Tüfek"}));
    // "Tüfek" moves from index 2 to 3 when "Bıçak" comes in before it, so a refresh that restored
    // the old index would select "Tabanca".
    EXPECT_EQ(box->currentText(), "Tüfek") << "the choice survives the refresh after each generation";
}

// A direct call of refresh_data() throws, whereas showing the page hides the same failure. In both
// cases the old contents must stay, so the list may not be cleared before the new one has been
// read.
TEST_F(ReportPageTest, RefreshFailureReachesTheCallerAndKeepsTheCategories) {
    category(QStringLiteral("Tabanca"));
    const auto page = make_page();
    database.engine().close_all();
    EXPECT_ANY_THROW(page->refresh_data());
    EXPECT_EQ(entry_texts(combo(*page, "_equip_category_filter")), QStringList({"Tümü", "Tabanca"}));
    database.engine().reopen();
}

// The people share parts of their names on purpose: "Demir" matches two active people and one
// passive, and rank, unit and service number each single out one.
class PersonnelSearch : public ReportPageTest {
protected:
    void SetUp() override {
        person("123", "Ali", "Demir", std::nullopt, QStringLiteral("1. Bölük"));
        person("124", "Ayşe", "Demirci", QStringLiteral("Çavuş"));
        person("125", "Deniz", "Ak");
        person("126", "Pasif", "Demir", std::nullopt, std::nullopt, /*is_active=*/false);
        // search and filter point into this page's widgets, so the page has to be built first, and
        // they are valid only as long as it lives.
        page = make_page();
        search = member<QLineEdit>(*page, "_personnel_search");
        filter = combo(*page, "_personnel_filter");
    }
    // Presses the real button, so the handler behind it is tested as well; the Enter key has its
    // own test.
    void search_by_button(const QString& text) {
        type_text(search, text);
        click(button(*page, "_personnel_search_btn"));
    }

    std::unique_ptr<Page> page;
    QLineEdit* search = nullptr;
    QComboBox* filter = nullptr;
};

// Runs the searches one after another on the same page, so each list also has to replace the one
// before it.
TEST_F(PersonnelSearch, ListsActiveMatchesAsServiceNumberAndName) {
    struct Case {
        QString typed;
        QStringList listed;
    };
    const std::vector<Case> cases = {
        {"Demir", {"Tümü", "123 - Ali Demir", "124 - Ayşe Demirci"}},  // by surname; the passive Demir stays out
        {"  demir  ", {"Tümü", "123 - Ali Demir", "124 - Ayşe Demirci"}},  // trimmed, any case
        {"bölük", {"Tümü", "123 - Ali Demir"}},                            // by unit
        {"Çavuş", {"Tümü", "124 - Ayşe Demirci"}},                         // by rank
        {"125", {"Tümü", "125 - Deniz Ak"}},                                // by service number
        {"kimse", {"Tümü"}},
    };
    for (const Case& c : cases) {
        search_by_button(c.typed);
        EXPECT_EQ(entry_texts(filter), c.listed) << c.typed.toStdString();
        // A new search goes back to "Tümü", so a person chosen from an earlier list does not
        // remain as a filter.
        EXPECT_EQ(filter->currentIndex(), 0) << c.typed.toStdString();
        EXPECT_FALSE(filter->itemData(0).isValid());
        EXPECT_EQ(search->text(), c.typed);  // the field keeps what was typed
    }
    search_by_button("Ali");
    ASSERT_EQ(filter->count(), 2);
    // The id is read from the table itself, since the visible text carries the service number and
    // the report needs the record.
    const auto ali = database.raw_int("SELECT id FROM personnel WHERE sicil_no = '123'");
    EXPECT_EQ(filter->itemData(1).toLongLong(), ali);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(PersonnelSearch, EnterSearchesLikeTheButtonAndBlanksChangeNothing) {
    type_text(search, "Ak");
    press_enter(search);
    EXPECT_EQ(entry_texts(filter), QStringList({"Tümü", "125 - Deniz Ak"}));
    // Choosing a person first makes the next check meaningful: a blank search that ran anyway
    // would put the choice back to "Tümü".
    filter->setCurrentIndex(1);

    // Blanks count as no search at all, so neither the list nor the choice changes.
    search_by_button("   ");
    EXPECT_EQ(entry_texts(filter), QStringList({"Tümü", "125 - Deniz Ak"}));
    EXPECT_EQ(filter->currentIndex(), 1);
}

TEST_F(PersonnelSearch, OffersTheFirstTwentyInSurnameOrder) {
    // Surnames run against the service numbers: K00 is Kaya24 and K24 is Kaya00. Sorting by number
    // or by order of storing would therefore give a different list.
    for (int i = 0; i < 25; ++i)
        database.add_personnel(QString("K%1").arg(i, 2, 10, QLatin1Char('0')), QString("Ad%1").arg(i),
                               QString("Kaya%1").arg(24 - i, 2, 10, QLatin1Char('0')));
    search_by_button("Kaya");
    // 20 of the 25 matches and "Tümü".
    ASSERT_EQ(filter->count(), 21);
    EXPECT_EQ(filter->itemText(1), "K24 - Ad24 Kaya00");
    // The twentieth surname is Kaya19, which belongs to i = 5.
    EXPECT_EQ(filter->itemText(20), "K05 - Ad5 Kaya19");
}

// Differs from a failed refresh: the earlier matches are dropped, because they would not belong to
// the text now in the field.
TEST_F(PersonnelSearch, DatabaseFailureLeavesOnlyTumuSilentlyAndALaterSearchWorks) {
    search_by_button("Demir");
    // Makes sure the list holds two matches and "Tümü" before the failure, so that their removal
    // can be seen.
    ASSERT_EQ(filter->count(), 3);
    database.engine().close_all();
    search_by_button("Ali");
    EXPECT_EQ(entry_texts(filter), QStringList({"Tümü"}));
    EXPECT_TRUE(prompts.asked().empty());
    database.engine().reopen();
    search_by_button("Ali");
    EXPECT_EQ(entry_texts(filter), QStringList({"Tümü", "123 - Ali Demir"}));
}

}  // namespace
}  // namespace varnolek::testing
