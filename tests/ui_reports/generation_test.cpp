// Generating each report from its filters and reading the rich-text preview back.
#include "tests/ui_reports/report_page_fixture.h"

#include <QSignalSpy>
#include <QTextCursor>

#include <chrono>

namespace varnolek::testing {
namespace {

using namespace db::models;
using utils::LocalDateTime;

// Checks what the report tabs put into their rich-text previews. A test stores people, items and
// transactions, builds a page, clicks a generate button and reads the preview back as plain text,
// tables and colours. The two tests of the row limits use a separate TestDatabase and Page for
// each case, because the limits count what is in the whole database. The expected dates and
// "today" figures rest on the fixture's day being 5 March 2026, so moving a timestamp can change
// which report a record appears in.
const QString GREEN = "#27ae60";
// Expected for stored statuses other than "aktif" and for issues in the transaction list; GREEN
// stands for "aktif" and for returns.
const QString RED = "#e74c3c";

// The two categories are stored while the fixture object is built, after the base class has made
// its database. So they exist in each test here, even one that adds nothing, and the summary tests
// expect to see both.
class Generation : public ReportPageTest {
protected:
    std::int64_t rifles = category(QStringLiteral("Tüfek"));
    std::int64_t pistols = category(QStringLiteral("Tabanca"));

    // Item and person are both plain integers, so swapped arguments would compile. The operator is
    // the fixture's admin, which is why "Ayşe Çınar" appears in the operator column.
    void issue(std::int64_t item, std::int64_t who, const LocalDateTime& at) {
        database.add_transaction(item, who, CIKIS, at, admin.id);
    }
    // Needs a person. A return without one has to go through add_transaction with std::nullopt, as
    // the period test does.
    void give_back(std::int64_t item, std::int64_t who, const LocalDateTime& at) {
        database.add_transaction(item, who, GIRIS, at, admin.id);
    }
};

// Covers grouping, order and dates over everyone first, then narrows the same page to one person.
TEST_F(Generation, HoldingsPreviewGroupsTheHeldItemsByPerson) {
    const auto ali = person("123", "Ali", "Demir", QStringLiteral("Astsubay"), QStringLiteral("1. Bölük"));
    const auto veli = person("200", "Veli", "Kaya");
    // The one item here with a brand and model, shown as "MKE G3". The pistols have neither, so
    // their barcode is expected again in the Ekipman column.
    const auto a = database.add_item("TUF-001", rifles, "aktif", QStringLiteral("MKE"), QStringLiteral("G3"));
    const auto b = database.add_item("TAB-001", pistols);
    const auto c = database.add_item("TAB-002", pistols);
    issue(a.id, ali.id, LocalDateTime(2026, 3, 1, 9, 0));
    // One minute before midnight, so a date shifted by a time conversion would no longer read
    // 02.03.2026.
    issue(b.id, ali.id, LocalDateTime(2026, 3, 2, 23, 59));
    issue(c.id, veli.id, LocalDateTime(2026, 2, 1, 8, 0));
    // Issue, return and issue again: the item is held now, but two issues name Veli, and the
    // preview has to take the date of the second, 27 February.
    give_back(c.id, veli.id, LocalDateTime(2026, 2, 2, 8, 0));
    issue(c.id, veli.id, LocalDateTime(2026, 2, 27, 8, 0));

    const auto page = make_page();
    generate(*page, "_personnel_generate_btn");

    const QString text = preview(*page, "_personnel_preview")->toPlainText();
    // startsWith also pins the order of the people: Demir comes before Kaya.
    EXPECT_TRUE(text.startsWith("Ali Demir (123)\nAstsubay | 1. Bölük\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Veli Kaya (200)\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Veli Kaya (200)\n |")) << "no rank or unit line for a person without both";

    const auto tables = preview_tables(*page, "_personnel_preview");
    ASSERT_EQ(tables.size(), 2u);
    // Rows follow the barcode, not the order of storing or issuing: TAB-001 was issued a day after
    // TUF-001 and still stands first.
    EXPECT_EQ(texts_of(tables[0]), (TableTexts{{"Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"},
                                               {"TAB-001", "TAB-001", "Tabanca", "02.03.2026"},
                                               {"TUF-001", "MKE G3", "Tüfek", "01.03.2026"}}));
    // The date of the issue through which the person holds it, not the earlier one.
    EXPECT_EQ(texts_of(tables[1]), (TableTexts{{"Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"},
                                               {"TAB-002", "TAB-002", "Tabanca", "27.02.2026"}}));
    // The style block reaches the header cells.
    EXPECT_EQ(tables[0]->cellAt(0, 0).format().background().color().name(), "#4c69a5");
    EXPECT_TRUE(button(*page, "_personnel_excel_btn")->isEnabled());
    EXPECT_TRUE(button(*page, "_personnel_pdf_btn")->isEnabled());

    // One person picked through the search.
    type_text(member<QLineEdit>(*page, "_personnel_search"), "Kaya");
    // The search has to run before the choice, because the person filter offers nobody until a
    // search has filled it.
    click(button(*page, "_personnel_search_btn"));
    choose(combo(*page, "_personnel_filter"), "200 - Veli Kaya");
    generate(*page, "_personnel_generate_btn");
    EXPECT_TRUE(preview(*page, "_personnel_preview")->toPlainText().startsWith("Veli Kaya (200)"));
    EXPECT_EQ(preview_tables(*page, "_personnel_preview").size(), 1u);
}

// Gives each case its own person in one report, then looks at the line that follows that person's
// heading.
TEST_F(Generation, RankAndUnitLineShowsWhicheverIsGiven) {
    struct Case {
        std::optional<QString> rutbe, birim;
        QString line;  // the line under the name; empty for none
    };
    // The cases tell a missing value from an empty one: a line with one side filled keeps the
    // separator, while two empty strings give no line, just like two missing values.
    const std::vector<Case> cases = {
        {QStringLiteral("Çavuş"), QStringLiteral("Depo"), "Çavuş | Depo"},
        {std::nullopt, QStringLiteral("Depo"), "| Depo"},  // the leading blank collapses on screen
        {QStringLiteral("Çavuş"), std::nullopt, "Çavuş | "},
        {QStringLiteral(""), QStringLiteral(""), ""},
        {std::nullopt, std::nullopt, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // The running number makes service number, surname and barcode unique, so each heading can
        // be found by an exact match: case 0 becomes "Ad Soyad1 (P1)".
        const auto who = person(QString("P%1").arg(n), "Ad", QString("Soyad%1").arg(n), c.rutbe, c.birim);
        const auto item = database.add_item(QString("I-%1").arg(n), rifles);
        issue(item.id, who.id, LocalDateTime(2026, 3, 1, 9, 0));
    }
    const auto page = make_page();
    generate(*page, "_personnel_generate_btn");
    // Plain text puts each table cell on a line of its own, so the line after a heading is either
    // the rank and unit line or the first header cell.
    const QStringList lines = preview(*page, "_personnel_preview")->toPlainText().split('\n');
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The placeholder %1 stands twice and one arg() call fills both places; i + 1 matches n,
        // which was raised before its first use above.
        const QString heading = QString("Ad Soyad%1 (P%1)").arg(i + 1);
        const qsizetype at = lines.indexOf(heading);
        // Stops the test here, because indexOf gives -1 for a missing heading and at + 1 would
        // then quietly read the first line of the preview.
        ASSERT_GE(at, 0) << heading.toStdString();
        const QString next = lines.value(at + 1);
        // With no rank and unit line, the table follows the name directly, and its first cell is
        // "Barkod".
        if (cases[i].line.isEmpty())
            EXPECT_EQ(next, "Barkod") << heading.toStdString();
        else
            EXPECT_EQ(next, cases[i].line) << heading.toStdString();
    }
}

// Uses 120 items because that is above the hundred rows at which the equipment and transaction
// previews stop; the holdings preview must not share that limit.
TEST_F(Generation, HoldingsOfOnePersonWithManyItemsAreAllShown) {
    const auto ali = person("123", "Ali", "Demir");
    for (int i = 0; i < 120; ++i) {
        // Padded to three digits, so 7 becomes "B-007".
        const auto item = database.add_item(QString("B-%1").arg(i, 3, 10, QLatin1Char('0')), rifles);
        issue(item.id, ali.id, LocalDateTime(2026, 3, 1, 9, 0));
    }
    const auto page = make_page();
    generate(*page, "_personnel_generate_btn");
    const auto tables = preview_tables(*page, "_personnel_preview");
    ASSERT_EQ(tables.size(), 1u);
    // 120 items and the header row.
    EXPECT_EQ(tables[0]->rows(), 121);
    EXPECT_FALSE(preview(*page, "_personnel_preview")->toPlainText().contains("adet daha"));
}

// The holdings preview shows the people in order until a thousand item rows are shown; the rest
// is counted in one line, a person cut at the limit only with the items not shown.
TEST_F(Generation, HoldingsPreviewStopsAtAThousandItemRowsAndCountsTheRest) {
    struct Case {
        const char* name;
        std::vector<int> held;     // items of each person, in the preview's order
        std::vector<int> rows;     // item rows of each table shown
        QString rest;              // the line after the tables, empty for none
    };
    // In the third case 1110 items are held and 1000 are shown: 600 of the first person and 400 of
    // the second. The rest is the second person's other 100 and the third person's 10, so 110
    // items, but just one person who is not shown at all. In the fourth, the first person fills
    // the limit exactly, which leaves 2 people with 1 + 2 = 3 items.
    const std::vector<Case> cases = {
        {"under the limit", {600, 399}, {600, 399}, {}},
        {"exactly the limit", {600, 400}, {600, 400}, {}},
        {"a person cut at the limit", {600, 500, 10}, {600, 400}, "... ve 1 personel, 110 ekipman daha (Excel/PDF'te tamamı)"},
        {"the limit at a person's end", {1000, 1, 2}, {1000}, "... ve 2 personel, 3 ekipman daha (Excel/PDF'te tamamı)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case, since people left from the case before would use up part
        // of the thousand rows.
        TestDatabase db;
        const User user = db.add_user("u", "admin", "Op");
        const std::int64_t cat = db.add_category("Tüfek").id;
        // Up to 1110 items and as many transactions are stored in one session rather than a
        // session for each record. The ids are read straight after add(), so a record has to be
        // added before another one refers to it.
        db.session().get_session([&](db::Session& s) {
            int n = 0;
            for (std::size_t p = 0; p < c.held.size(); ++p) {
                Personnel who;
                who.sicil_no = QString("S%1").arg(p);
                who.ad = QStringLiteral("Ad");
                who.soyad = QString(QChar(u'A' + int(p)));  // surnames A, B, C: the preview's order
                s.add(who);
                // n runs on from one person to the next while i starts again, so barcodes stay
                // unique: with 600 items for the first person, the second starts at B-0600.
                for (int i = 0; i < c.held[p]; ++i, ++n) {
                    Equipment item;
                    item.barcode = QString("B-%1").arg(n, 4, 10, QLatin1Char('0'));
                    item.category_id = cat;
                    item.durum = QStringLiteral("aktif");
                    s.add(item);
                    Transaction t;
                    t.equipment_id = item.id;
                    t.personnel_id = who.id;
                    t.type = CIKIS;
                    t.timestamp = LocalDateTime(2026, 3, 1, 9, 0);
                    t.operator_user_id = user.id;
                    s.add(t);
                }
            }
        });
        Page page(db.session(), user);
        generate(page, "_personnel_generate_btn");
        std::vector<int> rows;
        // Takes off the header row, so the counts compare directly with the case's rows.
        for (const QTextTable* table : preview_tables(page, "_personnel_preview")) rows.push_back(table->rows() - 1);
        EXPECT_EQ(rows, c.rows);
        const QString text = preview(page, "_personnel_preview")->toPlainText();
        if (c.rest.isEmpty()) {
            // Looks for the part common to every remainder line, so a line with wrong numbers,
            // such as zero people, would be caught too.
            EXPECT_FALSE(text.contains("daha (Excel/PDF'te tamamı)")) << text.right(200).toStdString();
        } else {
            EXPECT_TRUE(text.endsWith(c.rest)) << text.right(200).toStdString();
            // In the grey of the other previews' remainder lines.
            QTextCursor last(preview(page, "_personnel_preview")->document());
            // charFormat() describes the character before the cursor, so the cursor goes to the
            // start of the last line and then steps over its first character.
            last.movePosition(QTextCursor::End);
            last.movePosition(QTextCursor::StartOfBlock);
            last.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            EXPECT_EQ(last.charFormat().foreground().color().name(), "#666666");
        }
    }
}

// Follows one report through its waiting state: two clicks, the checks while it is being prepared,
// then the wait that brings the result in.
TEST_F(Generation, AReportIsReadOnAWorkerAndASecondClickWaitsForIt) {
    const auto ali = person("123", "Ali", "Demir");
    const auto item = database.add_item("TUF-001", rifles);
    issue(item.id, ali.id, LocalDateTime(2026, 3, 4, 9, 0));
    const auto page = make_page();
    QTextEdit* view = preview(*page, "_personnel_preview");
    QPushButton* start = button(*page, "_personnel_generate_btn");
    auto* busy = member<QLabel>(*page, "_personnel_busy");
    // Counts changes of the preview's text, which is how the test tells afterwards whether the
    // second click ran a report of its own.
    QSignalSpy shown(view, &QTextEdit::textChanged);

    // Clicked twice before the report is in: the click returns at once, the tab says it is
    // working, and its button waits with the reason in Turkish.
    click(start);
    click(start);
    // From here to wait_for_figures() the report is still pending, so these checks have to stay
    // ahead of that call.
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), "Rapor hazırlanıyor; bitmesini bekleyin.");
    EXPECT_FALSE(busy->isHidden());
    EXPECT_EQ(busy->text(), "Rapor hazırlanıyor...");
    // The rest of the page is usable meanwhile.
    EXPECT_TRUE(button(*page, "_equip_generate_btn")->isEnabled());
    type_text(member<QLineEdit>(*page, "_personnel_search"), "Demir");
    click(button(*page, "_personnel_search_btn"));
    // "Tümü" and Ali: the search has given its result while the report was still pending.
    EXPECT_EQ(combo(*page, "_personnel_filter")->count(), 2);

    page->wait_for_figures();
    EXPECT_TRUE(view->toPlainText().startsWith("Ali Demir (123)"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(start->toolTip().isEmpty());
    EXPECT_TRUE(busy->isHidden());
    // The count is measured rather than taken as one, because showing a report may change the text
    // more than once.
    const auto one_showing = shown.count();
    ASSERT_GT(one_showing, 0);

    // One click shows the report as often as the two clicks did: the second one ran nothing.
    generate(*page, "_personnel_generate_btn");
    // Had the second click run a report too, the first count would cover two showings. With 2
    // signals a showing that makes 4, and this single click would bring the total to 6 instead of
    // the expected 8.
    EXPECT_EQ(shown.count(), 2 * one_showing);
}

// Durum shows the status as stored, while Zimmetli comes from the transactions: an item that is
// out is still "aktif".
TEST_F(Generation, EquipmentStatusPreviewColoursTheStoredStatusAndShowsTheHolder) {
    const auto ali = person("123", "Ali", "Demir", QStringLiteral("Er"));
    const auto out = database.add_item("TUF-001", rifles, "aktif", QStringLiteral("MKE"), QStringLiteral("G3"));
    database.add_item("TUF-002", rifles, "arizali");
    database.add_item("TAB-001", pistols, "hurda");
    database.add_item("TAB-002", pistols, "kayip");
    issue(out.id, ali.id, LocalDateTime(2026, 3, 1, 9, 0));

    const auto page = make_page();
    generate(*page, "_equip_generate_btn");
    EXPECT_TRUE(preview(*page, "_equip_preview")->toPlainText().startsWith("Toplam: 4 ekipman\n"));
    const auto tables = preview_tables(*page, "_equip_preview");
    ASSERT_EQ(tables.size(), 1u);
    // Rows are in barcode order, not in the order of storing. The holder is written with the rank
    // first, and "Depoda" stands for an item that nobody holds.
    EXPECT_EQ(texts_of(tables[0]), (TableTexts{{"Barkod", "Kategori", "Ekipman", "Durum", "Zimmetli"},
                                               {"TAB-001", "Tabanca", "TAB-001", "hurda", "Depoda"},
                                               {"TAB-002", "Tabanca", "TAB-002", "kayip", "Depoda"},
                                               {"TUF-001", "Tüfek", "MKE G3", "aktif", "Er Ali Demir"},
                                               {"TUF-002", "Tüfek", "TUF-002", "arizali", "Depoda"}}));
    // The arguments are row and column with the header as row 0, so 1, 3 is the status of TAB-001.
    EXPECT_EQ(text_colour(tables[0], 1, 3), RED);
    EXPECT_EQ(text_colour(tables[0], 2, 3), RED);
    EXPECT_EQ(text_colour(tables[0], 3, 3), GREEN);
    EXPECT_EQ(text_colour(tables[0], 4, 3), RED);

    // Category and status filters, by their item data.
    choose(combo(*page, "_equip_category_filter"), "Tüfek");
    // The entry reads "Arızalı" but the stored status is "arizali"; a filter that compared the
    // visible text would find nothing.
    choose(combo(*page, "_equip_status_filter"), "Arızalı");
    generate(*page, "_equip_generate_btn");
    // The header and TUF-002. The category alone would leave both rifles, so the status filter has
    // to work together with it.
    EXPECT_EQ(texts_of(preview_tables(*page, "_equip_preview")[0]).size(), 2u);
    EXPECT_TRUE(preview(*page, "_equip_preview")->toPlainText().contains("TUF-002"));
}

// Each item gets exactly one issue, so the number of records is the expected total of both the
// equipment and the transaction preview.
TEST_F(Generation, ListPreviewsStopAtOneHundredRowsAndCountTheRest) {
    struct Case {
        int records;
        bool remainder;
    };
    // 100 is the last count without a remainder line, 101 the first with one; 250 shows that the
    // number in that line is calculated.
    for (const Case c : {Case{100, false}, Case{101, true}, Case{250, true}}) {
        TestDatabase db;
        const User user = db.add_user("u", "admin", "Op");
        const std::int64_t cat = db.add_category("Tüfek").id;
        const auto who = db.add_personnel("S1");
        for (int i = 0; i < c.records; ++i) {
            const auto item = db.add_item(QString("B-%1").arg(i, 3, 10, QLatin1Char('0')), cat);
            db.add_transaction(item.id, who.id, CIKIS, LocalDateTime(2026, 3, 1, 9, 0), user.id);
        }
        Page page(db.session(), user);
        generate(page, "_equip_generate_btn");
        generate(page, "_trans_generate_btn");
        // The totals are held as UTF-8 bytes because "işlem" has a letter outside ASCII, and are
        // turned into a QString below.
        for (const auto& [name, total] : {std::pair{"_equip_preview", " ekipman"}, std::pair{"_trans_preview", " işlem"}}) {
            const QString text = preview(page, name)->toPlainText();
            // The total counts the records found and not the rows shown, so 250 records give
            // "Toplam: 250" above a table of 100.
            EXPECT_TRUE(text.startsWith(QString("Toplam: %1").arg(c.records) + QString::fromUtf8(total)))
                << name << " " << c.records;
            const auto tables = preview_tables(page, name);
            ASSERT_EQ(tables.size(), 1u);
            // The header and at most 100 records: 101 rows for 100, 101 and 250 records alike.
            EXPECT_EQ(tables[0]->rows(), 1 + std::min(c.records, 100)) << name << " " << c.records;
            const QString rest = QString("... ve %1 adet daha (Excel/PDF'te tamamı)").arg(c.records - 100);
            // With 250 records the line has to say 150. With 100 it would say 0, and then it must
            // not be there.
            EXPECT_EQ(text.endsWith(rest), c.remainder) << name << " " << c.records;
            // Also catches a remainder line that stands elsewhere in the text or carries another
            // number.
            EXPECT_EQ(text.contains("adet daha"), c.remainder) << name << " " << c.records;
        }
    }
}

// Five transactions lie on and around the edges of 1 to 2 March, and the three inside have to be
// found. The end date counts as a whole day, so the period runs up to, but not including, midnight
// of 3 March.
TEST_F(Generation, TransactionPeriodCoversWholeDaysToTheMicrosecond) {
    const auto ali = person("123", "Ali", "Demir");
    const auto item = database.add_item("TUF-001", rifles);
    const auto other = database.add_item("TAB-001", pistols);
    // 28 February 23:59:59.999999, the last moment that must stay out.
    const auto before_start = LocalDateTime(2026, 3, 1) - std::chrono::microseconds(1);
    // Midnight of 3 March, the first moment after the period. An end compared with "not later
    // than" the next midnight would wrongly take it in.
    const auto after_end = LocalDateTime(2026, 3, 3);
    issue(item.id, ali.id, before_start);
    issue(other.id, ali.id, LocalDateTime(2026, 3, 1, 0, 0, 0));                  // first microsecond
    give_back(item.id, ali.id, LocalDateTime(2026, 3, 2, 12, 5));
    // The last microsecond of the end day, which a limit of 23:59:59 would lose. It names no
    // person, so the Personel column is expected to show "-".
    database.add_transaction(other.id, std::nullopt, GIRIS, LocalDateTime(2026, 3, 2, 23, 59, 59, 999999), admin.id);
    issue(item.id, ali.id, after_end);

    const auto page = make_page();
    member<QDateEdit>(*page, "_trans_start_date")->setDate(QDate(2026, 3, 1));
    member<QDateEdit>(*page, "_trans_end_date")->setDate(QDate(2026, 3, 2));
    generate(*page, "_trans_generate_btn");
    EXPECT_TRUE(preview(*page, "_trans_preview")->toPlainText().startsWith("Toplam: 3 işlem\n"));
    auto tables = preview_tables(*page, "_trans_preview");
    ASSERT_EQ(tables.size(), 1u);
    // Newest first, with the time cut to the minute, so 23:59:59.999999 reads 23:59.
    EXPECT_EQ(texts_of(tables[0]), (TableTexts{{"Tarih", "İşlem", "Barkod", "Personel", "Operatör"},
                                               {"02.03.2026 23:59", "Giriş", "TAB-001", "-", "Ayşe Çınar"},
                                               {"02.03.2026 12:05", "Giriş", "TUF-001", "Ali Demir", "Ayşe Çınar"},
                                               {"01.03.2026 00:00", "Çıkış", "TAB-001", "Ali Demir", "Ayşe Çınar"}}));
    // Column 1 is İşlem: row 1 is a return, row 3 the issue.
    EXPECT_EQ(text_colour(tables[0], 1, 1), GREEN);
    EXPECT_EQ(text_colour(tables[0], 3, 1), RED);

    // The type filter, and one day as both ends.
    choose(combo(*page, "_trans_type_filter"), "Çıkış");
    member<QDateEdit>(*page, "_trans_start_date")->setDate(QDate(2026, 3, 1));
    member<QDateEdit>(*page, "_trans_end_date")->setDate(QDate(2026, 3, 1));
    generate(*page, "_trans_generate_btn");
    tables = preview_tables(*page, "_trans_preview");
    ASSERT_EQ(tables.size(), 1u);
    // The header and the issue at midnight of 1 March. Equal start and end dates mean that whole
    // day, not an empty period.
    EXPECT_EQ(texts_of(tables[0]).size(), 2u);
    EXPECT_EQ(texts_of(tables[0])[1][0], "01.03.2026 00:00");
}

// Each tab must first have a result with its exports on; otherwise disabled buttons at the end
// would prove nothing.
TEST_F(Generation, AnEmptyResultShowsItsTextAndSwitchesTheExportsOff) {
    struct Case {
        const char* prefix;
        const char* empty_text;
    };
    const auto ali = person("123", "Ali", "Demir");
    const auto item = database.add_item("TUF-001", rifles, "aktif");
    // 4 March lies within the period the page opens with, 3 February to 5 March, so the
    // transaction tab finds it without touching the dates.
    issue(item.id, ali.id, LocalDateTime(2026, 3, 4, 9, 0));
    const auto page = make_page();

    // Each tab first finds something, then, filtered to nothing, shows its empty text.
    for (const char* name : {"_personnel_generate_btn", "_equip_generate_btn", "_trans_generate_btn"})
        generate(*page, name);
    // The holdings report has no status or date to filter by, so it is emptied by returning the
    // one item that is out.
    give_back(item.id, ali.id, LocalDateTime(2026, 3, 4, 10, 0));
    choose(combo(*page, "_equip_status_filter"), "Kayıp");
    // The end date stays at 5 March, so the period is reversed. That is expected to give an empty
    // result, not a message.
    member<QDateEdit>(*page, "_trans_start_date")->setDate(QDate(2026, 3, 6));  // after the end

    for (const Case c : {Case{"_personnel_", "Zimmetli ekipman bulunamadı."}, Case{"_equip_", "Ekipman bulunamadı."},
                         Case{"_trans_", "İşlem bulunamadı."}}) {
        const std::string p(c.prefix);
        // The exports are still on from the first report: changing a filter or the data does not
        // switch them off, generating again does.
        ASSERT_TRUE(button(*page, (p + "excel_btn").c_str())->isEnabled()) << p;
        generate(*page, (p + "generate_btn").c_str());
        QTextEdit* view = preview(*page, (p + "preview").c_str());
        EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.empty_text)) << p;
        EXPECT_EQ(first_text_colour(view->document()), "#7f8c8d") << p;
        EXPECT_FALSE(button(*page, (p + "excel_btn").c_str())->isEnabled()) << p;
        EXPECT_FALSE(button(*page, (p + "pdf_btn").c_str())->isEnabled()) << p;
    }
}

// Puts mark-up characters into each kind of stored text the previews show and expects them back
// unchanged, with the tables keeping their columns.
TEST_F(Generation, StoredTextsShowLiterallyAndLeaveTheTablesWhole) {
    // "&amp;" is stored as these five characters and has to be shown so; a text that was not
    // escaped would come out as a single "&".
    const QString name = QStringLiteral("<b>Ali&amp;\"x\"");
    const QString cat_name = QStringLiteral("Tüfek <&> 'q'");
    const auto who = person("<i>1</i>", name, "</td>Kaya", QStringLiteral("<u>R</u>"), QStringLiteral("A&B"));
    const std::int64_t odd = category(cat_name);
    // The brand "</table>" would end the table early if it reached the HTML as it stands, and
    // "<br>" would break the barcode's cell.
    const auto item = database.add_item("<br>B&1", odd, "ar<i>zali", QStringLiteral("</table>"), QStringLiteral("M&M"));
    issue(item.id, who.id, LocalDateTime(2026, 3, 1, 9, 0));
    const User op = database.add_user("op", "operator", "<script>Op</script>");
    database.add_transaction(item.id, who.id, GIRIS, LocalDateTime(2026, 3, 2, 9, 0), op.id);
    // Issued again after the return, so that the item shows up in the holdings report as well as
    // in the transaction list.
    issue(item.id, who.id, LocalDateTime(2026, 3, 3, 9, 0));

    const auto page = make_page();
    for (const char* b : {"_personnel_generate_btn", "_equip_generate_btn", "_trans_generate_btn", "_summary_generate_btn"})
        generate(*page, b);

    const QString full = name + " </td>Kaya";
    const QString holdings = preview(*page, "_personnel_preview")->toPlainText();
    EXPECT_TRUE(holdings.startsWith(full + " (<i>1</i>)\n<u>R</u> | A&B\n")) << holdings.toStdString();
    auto tables = preview_tables(*page, "_personnel_preview");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->columns(), 4);
    EXPECT_EQ(texts_of(tables[0])[1], (QStringList{"<br>B&1", "</table> M&M", cat_name, "03.03.2026"}));
    // No mark-up from the data: the name is not bold beyond its heading, the cell not underlined.
    QTextCursor in_cell = tables[0]->cellAt(1, 1).firstCursorPosition();
    // Selects the first character of the equipment cell, because charFormat() describes the
    // character before the cursor and needs one inside the cell.
    in_cell.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_NE(in_cell.charFormat().fontWeight(), QFont::Bold);

    tables = preview_tables(*page, "_equip_preview");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->columns(), 5);
    EXPECT_EQ(texts_of(tables[0])[1],
              (QStringList{"<br>B&1", cat_name, "</table> M&M", "ar<i>zali", "<u>R</u> " + full}));
    EXPECT_EQ(text_colour(tables[0], 1, 3), RED);  // not "aktif"

    tables = preview_tables(*page, "_trans_preview");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->columns(), 5);
    EXPECT_EQ(texts_of(tables[0])[1], (QStringList{"03.03.2026 09:00", "Çıkış", "<br>B&1", "<u>R</u> " + full, "Ayşe Çınar"}));
    // Row 2 is the return of 2 March, booked by the second operator; row 1 is the later issue by
    // the admin.
    EXPECT_EQ(texts_of(tables[0])[2][4], "<script>Op</script>");

    // Cells become separate lines in plain text, so this reads the category's name followed by its
    // count of one item.
    EXPECT_TRUE(preview(*page, "_summary_preview")->toPlainText().contains(cat_name + "\n1"));
}

// Unlike the other three reports, a summary of zeros is a full result: it keeps its sections and
// may be exported.
TEST_F(Generation, SummaryShowsItsSectionsEvenWhenEverythingIsZero) {
    const auto page = make_page();
    generate(*page, "_summary_generate_btn");
    EXPECT_TRUE(button(*page, "_summary_excel_btn")->isEnabled());
    EXPECT_TRUE(button(*page, "_summary_pdf_btn")->isEnabled());
    const auto tables = preview_tables(*page, "_summary_preview");
    ASSERT_EQ(tables.size(), 4u);
    // The summary's tables have no header row, so row 0 is already a figure.
    EXPECT_EQ(texts_of(tables[0]), (TableTexts{{"Toplam Ekipman", "0"},
                                               {"Dışarıda Ekipman", "0"},
                                               {"Toplam Personel", "0"},
                                               {"Aktif Personel", "0"}}));
    EXPECT_EQ(texts_of(tables[1]), (TableTexts{{"Çıkış", "0"}, {"Giriş", "0"}}));
    EXPECT_EQ(texts_of(tables[2]), (TableTexts{{"Aktif", "0"}, {"Arızalı", "0"}, {"Hurda", "0"}, {"Kayıp", "0"}}));
    EXPECT_EQ(texts_of(tables[3]), (TableTexts{{"Tabanca", "0"}, {"Tüfek", "0"}}));  // categories without items too
    const QString text = preview(*page, "_summary_preview")->toPlainText();
    for (const char* heading : {"Genel İstatistikler", "Bugünkü İşlemler", "Ekipman Durumları", "Kategori Dağılımı"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
}

// Separates today from yesterday and active from passive people, with one item that goes out
// twice.
TEST_F(Generation, SummaryCountsTodayAndEachStatusAndCategory) {
    const auto ali = person("123", "Ali", "Demir");
    // Counts towards Toplam Personel but not Aktif Personel, which makes the figures 2 and 1.
    database.add_personnel("9", "Pasif", "Kişi", std::nullopt, /*is_active=*/false);
    const auto a = database.add_item("TUF-001", rifles, "aktif");
    database.add_item("TUF-002", rifles, "arizali");
    const auto c = database.add_item("TAB-001", pistols, "aktif");
    // The day before the fixture's day: it makes the item count as out, but is not one of today's
    // issues.
    issue(a.id, ali.id, LocalDateTime(2026, 3, 4, 9, 0));
    issue(c.id, ali.id, LocalDateTime(2026, 3, 5, 9, 0));
    give_back(a.id, ali.id, LocalDateTime(2026, 3, 5, 10, 0));
    issue(a.id, ali.id, LocalDateTime(2026, 3, 5, 11, 0));

    const auto page = make_page();
    generate(*page, "_summary_generate_btn");
    const auto tables = preview_tables(*page, "_summary_preview");
    ASSERT_EQ(tables.size(), 4u);
    // Two items are out, although a was issued twice: the figure counts items, not issues.
    EXPECT_EQ(texts_of(tables[0]), (TableTexts{{"Toplam Ekipman", "3"},
                                               {"Dışarıda Ekipman", "2"},
                                               {"Toplam Personel", "2"},
                                               {"Aktif Personel", "1"}}));
    // Today's issues are c at 9:00 and a at 11:00, and today's one return is a at 10:00.
    EXPECT_EQ(texts_of(tables[1]), (TableTexts{{"Çıkış", "2"}, {"Giriş", "1"}}));
    EXPECT_EQ(texts_of(tables[2]), (TableTexts{{"Aktif", "2"}, {"Arızalı", "1"}, {"Hurda", "0"}, {"Kayıp", "0"}}));
    EXPECT_EQ(texts_of(tables[3]), (TableTexts{{"Tabanca", "1"}, {"Tüfek", "2"}}));
}

// Generates the four reports once with a working database and again without one, and compares what
// the page shows.
TEST_F(Generation, AFailedQueryLeavesTheEarlierPreviewAndButtons) {
    const auto ali = person("123", "Ali", "Demir");
    const auto item = database.add_item("TUF-001", rifles);
    issue(item.id, ali.id, LocalDateTime(2026, 3, 4, 9, 0));
    const auto page = make_page();
    const char* const prefixes[] = {"_personnel_", "_equip_", "_trans_", "_summary_"};
    std::vector<QString> before;
    for (const char* prefix : prefixes) {
        const std::string p(prefix);
        generate(*page, (p + "generate_btn").c_str());
        // Compared as HTML, so a change of colour or layout would be noticed as well as one of
        // text.
        before.push_back(preview(*page, (p + "preview").c_str())->toHtml());
    }

    database.engine().close_all();
    // With this filter a query that worked would give an empty result, so an unchanged equipment
    // preview shows that the failed report was not put in.
    choose(combo(*page, "_equip_status_filter"), "Hurda");
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string p(prefixes[i]);
        generate(*page, (p + "generate_btn").c_str());
        EXPECT_EQ(preview(*page, (p + "preview").c_str())->toHtml(), before[i]) << p;
        EXPECT_TRUE(button(*page, (p + "excel_btn").c_str())->isEnabled()) << p;
        EXPECT_TRUE(button(*page, (p + "pdf_btn").c_str())->isEnabled()) << p;
    }
    // The failures bring up no message box.
    EXPECT_TRUE(prompts.asked().empty());

    database.engine().reopen();
    generate(*page, "_equip_generate_btn");
    // The "Hurda" choice still stands and the only item is not scrapped, so the empty text proves
    // that this report ran.
    EXPECT_EQ(preview(*page, "_equip_preview")->toPlainText(), "Ekipman bulunamadı.");
}

}  // namespace
}  // namespace varnolek::testing
