/*
 * Runs the report queries of ReportService against a small seeded database and checks that the
 * holdings, status, transaction and summary reports tell the same story about the same movements.
 * The fixture seeds people and items but no movements; a test adds its own transactions and then
 * asks for reports through with_service. Most tests put one set of movements to several reports,
 * because where an item is follows from its latest transaction and the reports must agree on that.
 * The last test uses a bare database instead of the fixture.
 */
#include "tests/reports/report_samples.h"
#include "tests/reports/xlsx_reader.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "varnolek/services/report_service.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

using namespace varnolek;
using namespace varnolek::services;
using db::models::Equipment;
using db::models::Personnel;
using utils::LocalDateTime;

namespace {

// Stored movement types, matched exactly and with case: a transaction filter of "cikis" finds
// nothing. CIKIS hands an item to a person, GIRIS brings it back.
const QString CIKIS = QStringLiteral("CIKIS");
const QString GIRIS = QStringLiteral("GIRIS");

// All times fall in March 2025, so the day and hour alone order the movements: at(1, 9, 2) is 1
// March, 09:02:00.
LocalDateTime at(int day, int hour, int minute = 0, int second = 0, int us = 0) {
    return LocalDateTime(2025, 3, day, hour, minute, second, us);
}

// A small armoury: two categories, people with and without rank, items that moved and items that never did.
class ReportQueries : public varnolek::testing::DatabaseTest {
protected:
    // Rows go in out of report order on purpose of the sorting checks: Zengin before Acar, TB-002
    // before TB-001. A report that merely kept insertion order would fail. Categories come first
    // because the items need their ids. Adding an item or a person here changes the sizes, indexes
    // and totals that the tests below expect.
    void SetUp() override {
        op = database.add_user("op", "operator", "Operatör Bir").id;
        tabanca = database.add_category("Tabanca").id;
        tufek = database.add_category("Tüfek").id;
        bos_kategori = database.add_category("Boş Kategori").id;

        Personnel z;
        z.sicil_no = "S-3";
        z.ad = "Zeki";
        z.soyad = "Zengin";
        z.rutbe = "Çvş.";
        z.birim = "1. Bölük";
        zengin = database.add(z).id;
        celik = database.add_personnel("S-1", "Ayşe", "Çelik").id;            // no rank
        acar = database.add_personnel("S-2", "Can", "Acar", QString("Ütğm.")).id;

        Equipment e;
        e.barcode = "TB-002";
        e.category_id = tabanca;
        e.marka = "Sarsılmaz";
        e.model = "SAR9";
        e.seri_no = "SN-9";
        e.konum = "Dolap 1";
        // The one seeded item with brand, model, serial number, location and accessories; the
        // others leave some or all of these out, so both the filled and the fallback values get
        // tested.
        tb2 = database.add(e).id;
        tb1 = database.add_item("TB-001", tabanca, "aktif", QString("Canik")).id;     // brand only
        tf1 = database.add_item("TF-001", tufek, "arizali").id;                        // neither brand nor model
        tf2 = database.add_item("TF-002", tufek, "hurda", QString("MKE"), QString("G3")).id;
        database.add_accessory(tb2, "Şarjör");
        database.add_accessory(tb2, "Kılıf");
    }

    // Builds a new service for every call, inside the session callback, since the service works on
    // that session. The result is returned by value and may be used after the session callback has
    // ended; a callback must not hand out a pointer or reference into the service.
    template <class F>
    auto with_service(F f) {
        return database.session().get_session([&](db::Session& s) {
            ReportService r(s);
            return f(r);
        });
    }

    // Ids are filled in by SetUp. Zero is also what the report filters read as "no filter", so an
    // id left at zero would widen a query to every row instead of finding none.
    std::int64_t op = 0, tabanca = 0, tufek = 0, bos_kategori = 0;
    std::int64_t zengin = 0, celik = 0, acar = 0;
    std::int64_t tb1 = 0, tb2 = 0, tf1 = 0, tf2 = 0;
};

// Follows one item through issue, return and a second issue, and another through issue and return,
// then checks that three reports agree on who holds what.
TEST_F(ReportQueries, HoldersFollowIssueReturnAndReissue) {
    database.add_transaction(tb2, celik, CIKIS, at(1, 9), op);
    database.add_transaction(tb2, celik, GIRIS, at(2, 9), op);
    database.add_transaction(tb2, zengin, CIKIS, at(3, 9), op);  // re-issued to another person
    database.add_transaction(tf1, acar, CIKIS, at(1, 10), op);
    database.add_transaction(tf1, acar, GIRIS, at(1, 11), op);   // issued and returned

    const auto holdings = with_service([](ReportService& r) { return r.get_personnel_equipment_report(); });
    // Only Zengin is left: the item Çelik had was returned and went out again to someone else, and
    // Acar's only item came back an hour after its issue.
    ASSERT_EQ(holdings.size(), 1u);
    const HoldingsRecord& h = holdings[0];
    EXPECT_EQ(h.personnel_id, zengin);
    EXPECT_EQ(h.sicil_no, "S-3");
    EXPECT_EQ(h.full_name, "Zeki Zengin");
    EXPECT_EQ(h.rutbe, QString("Çvş."));
    EXPECT_EQ(h.birim, QString("1. Bölük"));
    EXPECT_TRUE(h.is_active);
    // The count and the list are separate fields, so both are checked. ASSERT stops the test here
    // if the list is not as long as expected, before the indexing below.
    ASSERT_EQ(h.equipment_count, 1);
    ASSERT_EQ(h.equipment.size(), 1u);
    EXPECT_EQ(h.equipment[0].equipment_id, tb2);
    EXPECT_EQ(h.equipment[0].barcode, "TB-002");
    // Brand and model joined by a space. The holdings report keeps the rank in its own field, so
    // full_name above has none.
    EXPECT_EQ(h.equipment[0].name, "Sarsılmaz SAR9");
    EXPECT_EQ(h.equipment[0].category, "Tabanca");
    EXPECT_EQ(h.equipment[0].serial_no, QString("SN-9"));
    // The date belongs to the issue that is in force, 3 March, not to the item's first issue on 1
    // March.
    EXPECT_EQ(h.equipment[0].checkout_date, at(3, 9));

    const auto status = with_service([](ReportService& r) { return r.get_equipment_status_report(); });
    // All four items appear whether or not they ever moved; holdings lists only what is out.
    ASSERT_EQ(status.size(), 4u);
    // By category name, then barcode: "Tabanca" < "Tüfek" in byte order.
    EXPECT_EQ(status[0].barcode, "TB-001");
    EXPECT_EQ(status[1].barcode, "TB-002");
    EXPECT_EQ(status[2].barcode, "TF-001");
    EXPECT_EQ(status[3].barcode, "TF-002");

    // With a brand but no model the name is the brand alone, with no trailing space.
    EXPECT_EQ(status[0].name, "Canik");
    EXPECT_EQ(status[0].holder, "Depoda") << "never moved";
    EXPECT_EQ(status[0].holder_sicil, "-");
    EXPECT_EQ(status[0].accessory_count, 0);
    // A serial number never entered stays absent; it does not turn into an empty string.
    EXPECT_EQ(status[0].serial_no, std::nullopt);

    // Here the rank is put in front of the name, unlike full_name in the holdings report.
    EXPECT_EQ(status[1].holder, "Çvş. Zeki Zengin");
    EXPECT_EQ(status[1].holder_sicil, "S-3");
    EXPECT_EQ(status[1].accessory_count, 2);
    EXPECT_EQ(status[1].category, "Tabanca");
    EXPECT_EQ(status[1].location, QString("Dolap 1"));
    EXPECT_EQ(status[1].status, "aktif");

    // With neither brand nor model the barcode serves as the name.
    EXPECT_EQ(status[2].name, "TF-001");
    EXPECT_EQ(status[2].status, "arizali");
    EXPECT_EQ(status[2].holder, "Depoda") << "issued and returned";

    const auto summary = with_service([](ReportService& r) { return r.get_inventory_summary(); });
    // Only TB-002 is out, the same answer as the single holdings row and the single named holder
    // above.
    EXPECT_EQ(summary.equipment_out, 1);
}

// Checks both sort orders of the holdings report, people by surname and items by barcode, with
// data whose issue times would give another order.
TEST_F(ReportQueries, OnePersonWithSeveralItemsAndPeopleInByteOrderOfSurname) {
    // TF-002 is issued first and TB-001 a minute later, yet the expected list starts with TB-001
    // and ends with TF-002: items are ordered by barcode, not by issue time.
    database.add_transaction(tf2, celik, CIKIS, at(1, 9), op);
    database.add_transaction(tb1, celik, CIKIS, at(1, 9, 1), op);
    database.add_transaction(tb2, celik, CIKIS, at(1, 9, 2), op);
    database.add_transaction(tf1, acar, CIKIS, at(1, 9), op);
    // The seeded Zeki Zengin holds nothing in this test, so this person is the only Zengin in the
    // report.
    const Personnel later = database.add_personnel("S-9", "Zafer", "Zengin");
    const std::int64_t extra = database.add_item("TF-003", tufek).id;
    database.add_transaction(extra, later.id, CIKIS, at(1, 9), op);

    const auto holdings = with_service([](ReportService& r) { return r.get_personnel_equipment_report(); });
    ASSERT_EQ(holdings.size(), 3u);
    // "Çelik" starts with a letter outside basic Latin, so it sorts after "Zengin".
    EXPECT_EQ(holdings[0].full_name, "Can Acar");
    // In UTF-8 "Z" is the byte 5A and "Ç" begins with C3, which gives the order Acar, Zengin,
    // Çelik. A Turkish collation would put Çelik second.
    EXPECT_EQ(holdings[1].full_name, "Zafer Zengin");
    EXPECT_EQ(holdings[2].full_name, "Ayşe Çelik");
    EXPECT_EQ(holdings[2].rutbe, std::nullopt);
    EXPECT_EQ(holdings[2].equipment_count, 3);
    ASSERT_EQ(holdings[2].equipment.size(), 3u);
    EXPECT_EQ(holdings[2].equipment[0].barcode, "TB-001");
    EXPECT_EQ(holdings[2].equipment[2].barcode, "TF-002");

    const auto status = with_service([](ReportService& r) { return r.get_equipment_status_report(); });
    EXPECT_EQ(status[0].holder, "Ayşe Çelik") << "a holder without rank shows the full name alone";
    const auto summary = with_service([](ReportService& r) { return r.get_inventory_summary(); });
    // Three items with Çelik and one each with Acar and Zafer Zengin: the summary counts items,
    // not holders.
    EXPECT_EQ(summary.equipment_out, 5);
}

// A passive person who still holds items stays in the holdings report, marked in the name field
// that the page and both exports show.
TEST_F(ReportQueries, PassiveHolderIsListedAndMarkedPassiveAndStillNamedAsHolder) {
    // Both items are issued while both people are active; only afterwards is one of them made
    // passive.
    database.add_transaction(tb1, acar, CIKIS, at(1, 9), op);
    database.add_transaction(tb2, zengin, CIKIS, at(1, 9), op);
    // Reads the whole row, changes one flag and writes it back, so name, rank and number stay as
    // SetUp stored them.
    database.session().get_session([&](db::Session& s) {
        auto p = s.get<Personnel>(acar);
        p->is_active = false;
        s.update(*p);
    });

    const auto holdings = with_service([](ReportService& r) { return r.get_personnel_equipment_report(); });
    ASSERT_EQ(holdings.size(), 2u);
    EXPECT_EQ(holdings[0].personnel_id, acar);
    // The mark is part of full_name itself, so whatever prints that field shows it without looking
    // at is_active.
    EXPECT_EQ(holdings[0].full_name, "Can Acar (pasif)");
    EXPECT_FALSE(holdings[0].is_active);
    EXPECT_EQ(holdings[0].equipment_count, 1);
    EXPECT_EQ(holdings[1].full_name, "Zeki Zengin") << "an active person is not marked";

    const std::int64_t passive = acar;
    // Asking for this one person must not drop or unmark him because he is passive.
    const auto one = with_service([&](ReportService& r) { return r.get_personnel_equipment_report(passive); });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].full_name, "Can Acar (pasif)");

    // The exports get the very records checked above, not a new query, so a difference in the
    // files can only come from the writers.
    const ReportData data = holdings;
    const auto xlsx = with_service([&](ReportService& r) { return r.export_to_excel(report_types::PERSONNEL_EQUIPMENT, data); });
    // std::get throws if the export returned something other than bytes, which fails the test.
    const auto sheet = varnolek::testing::read_xlsx(std::get<QByteArray>(xlsx));
    // Each person holds one item, so the two records land on rows 2 and 3, with the name in column
    // B.
    EXPECT_EQ(sheet.text("B2"), "Can Acar (pasif)");
    EXPECT_EQ(sheet.text("B3"), "Zeki Zengin");
    // The directory and the PDF in it are removed when dir goes out of scope, so the file has to
    // be read within this test.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("holdings.pdf");
    with_service([&](ReportService& r) { return r.export_to_pdf(report_types::PERSONNEL_EQUIPMENT, data, pdf); });
    // The "-" sends the extracted text to standard output, which is what run_tool returns.
    EXPECT_TRUE(varnolek::testing::run_tool("pdftotext", {pdf, "-"}).contains("Can Acar (pasif)"));

    const auto status = with_service([](ReportService& r) { return r.get_equipment_status_report(); });
    // The status report names the holder with rank and without the "(pasif)" mark.
    EXPECT_EQ(status[0].holder, "Ütğm. Can Acar");
    const auto summary = with_service([](ReportService& r) { return r.get_inventory_summary(); });
    EXPECT_EQ(summary.equipment_out, 2);
    // Becoming passive lowers the active count only; the person stays in the total and the items
    // still count as out.
    EXPECT_EQ(summary.total_personnel, 3);
    EXPECT_EQ(summary.active_personnel, 2);
}

// The latest transaction decides; between equal time stamps the later-recorded (higher id) one.
TEST_F(ReportQueries, TiesOnTheLatestTimeStampGoToTheHigherId) {
    database.add_transaction(tb1, acar, CIKIS, at(1, 9), op);
    database.add_transaction(tb1, acar, GIRIS, at(1, 9), op);    // same time, recorded later: in the depot
    database.add_transaction(tb2, acar, GIRIS, at(1, 9), op);
    database.add_transaction(tb2, zengin, CIKIS, at(1, 9), op);  // same time, recorded later: out
    database.add_transaction(tf1, acar, CIKIS, at(1, 9), op);
    database.add_transaction(tf1, zengin, CIKIS, at(1, 9), op);  // two issues: the later one holds it

    // Acar appears in five of the six...
    const auto holdings = with_service([](ReportService& r) { return r.get_personnel_equipment_report(); });
    // Acar took part in movements of all three items but is last in none, so only Zengin is
    // listed.
    ASSERT_EQ(holdings.size(), 1u);
    EXPECT_EQ(holdings[0].personnel_id, zengin);
    // Both TF-001 rows are issues with the same time. Picking the latest row by time alone would
    // match both and list the item twice, or under two people.
    ASSERT_EQ(holdings[0].equipment_count, 2) << "each item is listed once";
    EXPECT_EQ(holdings[0].equipment[0].barcode, "TB-002");
    EXPECT_EQ(holdings[0].equipment[1].barcode, "TF-001");

    const auto status = with_service([](ReportService& r) { return r.get_equipment_status_report(); });
    EXPECT_EQ(status[0].holder, "Depoda");
    EXPECT_EQ(status[1].holder_sicil, "S-3");
    EXPECT_EQ(status[2].holder_sicil, "S-3");
    // Of the three items that moved, TB-001 ended with a return, which leaves two out.
    EXPECT_EQ(with_service([](ReportService& r) { return r.get_inventory_summary(); }).equipment_out, 2);
}

// Being out takes both an issue as the latest movement and a person on it. Without the person the
// holdings report has no row, and the status report shows the same "Depoda" and "-" as for an item
// that never moved.
TEST_F(ReportQueries, AnIssueNamingNoPersonLeavesTheItemInTheDepot) {
    database.add_transaction(tb1, std::nullopt, CIKIS, at(1, 9), op);
    EXPECT_TRUE(with_service([](ReportService& r) { return r.get_personnel_equipment_report(); }).empty());
    const auto status = with_service([](ReportService& r) { return r.get_equipment_status_report(); });
    EXPECT_EQ(status[0].holder, "Depoda");
    EXPECT_EQ(status[0].holder_sicil, "-");
}

// One row of the filter table. The ids are known only after seeding, so the table holds negative
// placeholders that the loop replaces before the query.
struct StatusFilter {
    const char* name;
    std::optional<std::int64_t> category;  // -1 stands for "Tüfek", -2 for the empty category
    std::optional<QString> status;
    // Expected barcodes in report order; the comparison covers the order as well as the selection.
    QStringList barcodes;
};

TEST_F(ReportQueries, EquipmentStatusFiltersCombineAndZeroOrEmptyMeanNone) {
    // With "both", Tüfek leaves TF-001 and TF-002, and hurda then leaves TF-002 only. Zero and the
    // empty string behave like no filter, while a status in other letters or a category without
    // items gives an empty list, not the full one.
    const std::vector<StatusFilter> cases = {
        {"none", std::nullopt, std::nullopt, {"TB-001", "TB-002", "TF-001", "TF-002"}},
        {"zero and empty", 0, QString(""), {"TB-001", "TB-002", "TF-001", "TF-002"}},
        {"category", -1, std::nullopt, {"TF-001", "TF-002"}},
        {"status", std::nullopt, QString("aktif"), {"TB-001", "TB-002"}},
        {"both", -1, QString("hurda"), {"TF-002"}},
        {"both, no match", -1, QString("aktif"), {}},
        {"status in another case", std::nullopt, QString("AKTIF"), {}},
        {"category without items", -2, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        std::optional<std::int64_t> category = c.category;
        // An empty optional never equals a number, so "no category" passes through both lines
        // unchanged. A real id put in by the first line is positive and cannot match the second.
        if (category == -1) category = tufek;
        if (category == -2) category = bos_kategori;
        const auto rows = with_service([&](ReportService& r) { return r.get_equipment_status_report(category, c.status); });
        QStringList got;
        for (const auto& row : rows) got.append(row.barcode);
        EXPECT_EQ(got, c.barcodes) << c.name;
    }
}

// Zero lists everyone who holds something, while an id that belongs to nobody gives an empty
// report and no error.
TEST_F(ReportQueries, HoldingsFilterByPersonZeroMeansEveryone) {
    database.add_transaction(tb1, acar, CIKIS, at(1, 9), op);
    database.add_transaction(tb2, zengin, CIKIS, at(1, 9), op);
    EXPECT_EQ(with_service([](ReportService& r) { return r.get_personnel_equipment_report(0); }).size(), 2u);
    const std::int64_t who = zengin;
    const auto one = with_service([&](ReportService& r) { return r.get_personnel_equipment_report(who); });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].personnel_id, zengin);
    EXPECT_TRUE(with_service([](ReportService& r) { return r.get_personnel_equipment_report(999); }).empty());
}

// Checks the joined fields of a transaction record, with rows for a full movement, one without a
// person and one of an unlisted type.
TEST_F(ReportQueries, TransactionRecordsCarryItemPersonAndOperator) {
    db::models::Transaction t;
    t.equipment_id = tb2;
    t.personnel_id = acar;
    t.type = CIKIS;
    // The microseconds must survive the trip through the database; the comparison below expects
    // all six digits back.
    t.timestamp = at(5, 14, 7, 30, 123456);
    t.operator_user_id = op;
    // Characters special to XML must come back from the query as typed, not escaped.
    t.note = "Görev & <tatbikat>";
    t.location = "Atış alanı";
    const auto issue = database.add(t);
    const auto anonymous = database.add_transaction(tf1, std::nullopt, GIRIS, at(5, 15), op);
    // Recorded last but earliest in time, so "newest first" can be told apart from order by id.
    database.add_transaction(tb1, celik, "IADE", at(5, 13), op);

    const auto rows = with_service([](ReportService& r) { return r.get_transaction_report(); });
    ASSERT_EQ(rows.size(), 3u);
    // The times are 15:00, 14:07 and 13:00, while the rows were recorded as 14:07, 15:00 and
    // 13:00.
    EXPECT_EQ(rows[0].transaction_id, anonymous.id) << "newest first";
    EXPECT_EQ(rows[0].personnel_name, "-");
    EXPECT_EQ(rows[0].personnel_sicil, "-");
    EXPECT_EQ(rows[0].equipment_name, "TF-001");
    EXPECT_EQ(rows[0].type_display, "Giriş");
    EXPECT_EQ(rows[0].note, std::nullopt);

    EXPECT_EQ(rows[1].transaction_id, issue.id);
    EXPECT_EQ(rows[1].timestamp, at(5, 14, 7, 30, 123456));
    EXPECT_EQ(rows[1].type, "CIKIS");
    EXPECT_EQ(rows[1].type_display, "Çıkış");
    EXPECT_EQ(rows[1].barcode, "TB-002");
    EXPECT_EQ(rows[1].equipment_name, "Sarsılmaz SAR9");
    // The person's name carries the rank in front, as in the status report; the row for Çelik
    // below shows the name alone because she has none.
    EXPECT_EQ(rows[1].personnel_name, "Ütğm. Can Acar");
    EXPECT_EQ(rows[1].personnel_sicil, "S-2");
    EXPECT_EQ(rows[1].operator_name, "Operatör Bir");
    EXPECT_EQ(rows[1].note, QString("Görev & <tatbikat>"));
    EXPECT_EQ(rows[1].location, QString("Atış alanı"));

    EXPECT_EQ(rows[2].type_display, "Giriş") << "any type other than CIKIS";
    EXPECT_EQ(rows[2].personnel_name, "Ayşe Çelik");
}

// Rows the database's own checks keep out, met in an old or damaged file: the report still opens.
TEST_F(ReportQueries, TransactionsOfAGoneItemOrOperatorAreLeftOutAndAGonePersonShowsNoOne) {
    // A second operator is needed so that deleting one leaves the other transactions with a valid
    // operator.
    const auto second_op = database.add_user("op2", "operator", "İkinci Operatör").id;
    const auto kept = database.add_transaction(tb1, acar, CIKIS, at(5, 9), op).id;
    const auto of_gone_person = database.add_transaction(tb2, celik, CIKIS, at(5, 10), op).id;
    database.add_transaction(tf2, acar, CIKIS, at(5, 11), op);         // its item goes
    database.add_transaction(tf1, acar, CIKIS, at(5, 12), second_op);  // its operator goes
    const auto same_person_again = database.add_transaction(tb1, acar, GIRIS, at(5, 13), op).id;
    {
        // SQLite enforces foreign keys per connection, so this second connection can delete
        // parents that transactions still point to. The enclosing block closes it before the
        // report is read.
        SQLite::Database raw(database.path().toStdString(), SQLite::OPEN_READWRITE);  // foreign keys off
        // std::pair turns each literal into a plain pointer, which gives the three entries one
        // common type despite their different lengths.
        for (const auto& [sql, id] : {std::pair{"DELETE FROM personnel WHERE id = ?", celik},
                                      std::pair{"DELETE FROM equipment WHERE id = ?", tf2},
                                      std::pair{"DELETE FROM users WHERE id = ?", second_op}}) {
            SQLite::Statement q(raw, sql);
            q.bind(1, static_cast<std::int64_t>(id));
            // Exactly one deleted row proves that the id existed; otherwise the test would pass
            // without having damaged anything.
            ASSERT_EQ(q.exec(), 1);
        }
    }
    const auto rows = with_service([](ReportService& r) { return r.get_transaction_report(); });
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.transaction_id);
    // Five rows were recorded from 09:00 to 13:00. Those of 11:00 and 12:00 lost their item or
    // operator and drop out; the one of 10:00 lost only its person and stays.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{same_person_again, of_gone_person, kept}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].personnel_name, "-");
    EXPECT_EQ(rows[1].personnel_sicil, "-");
    EXPECT_EQ(rows[1].barcode, "TB-002");
    // The rows around the gap have all their references and must be unaffected.
    for (const auto& row : {rows[0], rows[2]}) {
        EXPECT_EQ(row.personnel_name, "Ütğm. Can Acar");
        EXPECT_EQ(row.equipment_name, "Canik");
        EXPECT_EQ(row.operator_name, "Operatör Bir");
    }
}

// One row of the filter table. An empty bound leaves that side of the period open, and -1 stands
// for an id that the loop fills in.
struct PeriodCase {
    const char* name;
    std::optional<LocalDateTime> start, end;
    std::optional<QString> type;
    std::optional<std::int64_t> person;  // -1: Acar
    std::optional<std::int64_t> item;    // -1: TB-001
    std::vector<int> expected;           // indexes into the seeded transactions, newest first
};

// Places transactions exactly on both ends of a day and one microsecond outside them, then tries
// each filter alone and together.
TEST_F(ReportQueries, TransactionFiltersAreInclusiveToTheMicrosecond) {
    const LocalDateTime day_start(2025, 3, 10, 0, 0, 0, 0);
    const LocalDateTime day_end(2025, 3, 10, 23, 59, 59, 999999);
    // A braced list is evaluated from left to right, so the rows are recorded in this order. That
    // makes 5 the later-recorded of the two rows at day_end, and so it is listed before 3.
    std::vector<std::int64_t> ids = {
        database.add_transaction(tb1, acar, CIKIS, day_start - std::chrono::microseconds(1), op).id,  // 0
        database.add_transaction(tb1, acar, GIRIS, day_start, op).id,                                 // 1
        database.add_transaction(tb2, zengin, CIKIS, at(10, 12), op).id,                              // 2
        database.add_transaction(tb2, std::nullopt, GIRIS, day_end, op).id,                           // 3
        database.add_transaction(tf1, acar, CIKIS, day_end + std::chrono::microseconds(1), op).id,    // 4
        database.add_transaction(tf2, zengin, CIKIS, day_end, op).id,                                 // 5: ties with 3
    };
    // For "one day", rows 1, 3 and 5 sit on the bounds and stay, while 0 and 4 miss by a
    // microsecond. "from" keeps both rows at day_end and the one after; "until" keeps row 1 and
    // the one before. A period that ends before it starts gives an empty list and no error. The
    // last case needs all filters at once: of Acar's rows for TB-001, 0 and 1, only 1 is on the
    // day and a return.
    const std::vector<PeriodCase> cases = {
        {"all", {}, {}, {}, {}, {}, {4, 5, 3, 2, 1, 0}},
        {"one day", day_start, day_end, {}, {}, {}, {5, 3, 2, 1}},
        {"from", day_end, {}, {}, {}, {}, {4, 5, 3}},
        {"until", {}, day_start, {}, {}, {}, {1, 0}},
        {"start after end", day_end, day_start, {}, {}, {}, {}},
        {"issues", {}, {}, QString("CIKIS"), {}, {}, {4, 5, 2, 0}},
        {"type in small letters", {}, {}, QString("cikis"), {}, {}, {}},
        {"empty type, zero ids", {}, {}, QString(""), 0, 0, {4, 5, 3, 2, 1, 0}},
        {"person", {}, {}, {}, -1, {}, {4, 1, 0}},
        {"item", {}, {}, {}, {}, -1, {1, 0}},
        {"person, item and day", day_start, day_end, QString("GIRIS"), -1, -1, {1}},
    };
    for (const auto& c : cases) {
        const auto person = c.person == -1 ? std::optional<std::int64_t>(acar) : c.person;
        const auto item = c.item == -1 ? std::optional<std::int64_t>(tb1) : c.item;
        const auto rows = with_service(
            [&](ReportService& r) { return r.get_transaction_report(c.start, c.end, c.type, person, item); });
        std::vector<std::int64_t> got, want;
        for (const auto& row : rows) got.push_back(row.transaction_id);
        // Turns the positions into real ids, so both lists hold ids and are compared in order.
        for (int i : c.expected) want.push_back(ids[i]);
        EXPECT_EQ(got, want) << c.name;
    }
}

// Checks each figure of the summary against rows chosen to lie just inside or just outside what it
// counts.
TEST_F(ReportQueries, SummaryCountsStatusesCategoriesPeopleAndToday) {
    // Sets "today" to 10 March 2025. The object must stay alive until the summary has been taken,
    // hence a named variable for the whole test.
    const varnolek::testing::FixedClock clock(LocalDateTime(2025, 3, 10, 16, 30));
    database.add_item("X-1", tufek, "kayip");
    database.add_item("X-2", tufek, "yedek");  // a status none of the four: in its category only
    database.add_personnel("S-9", "Pasif", "Kişi", std::nullopt, false);  // counted, but not as active
    database.add_transaction(tb1, acar, CIKIS, LocalDateTime(2025, 3, 9, 23, 59, 59, 999999), op);   // yesterday
    database.add_transaction(tb2, acar, CIKIS, LocalDateTime(2025, 3, 10, 0, 0, 0, 0), op);          // today
    database.add_transaction(tb2, acar, GIRIS, LocalDateTime(2025, 3, 10, 23, 59, 59, 999999), op);  // today
    database.add_transaction(tf1, zengin, CIKIS, LocalDateTime(2025, 3, 10, 8, 0), op);              // today
    database.add_transaction(tf2, zengin, "SAYIM", LocalDateTime(2025, 3, 10, 9, 0), op);            // neither
    database.add_transaction(tf2, zengin, CIKIS, LocalDateTime(2025, 3, 11, 0, 0), op);              // tomorrow

    const auto s = with_service([](ReportService& r) { return r.get_inventory_summary(); });
    // The aktif items are TB-001 and TB-002; TF-001, TF-002 and X-1 make up one each of the rest.
    const CountList statuses = {{"aktif", 2}, {"arizali", 1}, {"hurda", 1}, {"kayip", 1}};
    EXPECT_EQ(s.status_counts, statuses);
    // Six items exist, but the total is the sum of the four statuses, 2 + 1 + 1 + 1, so X-2 is not
    // in it.
    EXPECT_EQ(s.total_equipment, 5);
    // Categories count items of any status, so X-2 makes Tüfek 4. A category without items is
    // listed with 0.
    const CountList categories = {{"Boş Kategori", 0}, {"Tabanca", 2}, {"Tüfek", 4}};
    EXPECT_EQ(s.category_counts, categories);
    EXPECT_EQ(s.total_personnel, 4);
    EXPECT_EQ(s.active_personnel, 3);
    // This figure has no day limit: yesterday's issue and the one dated tomorrow both count, while
    // TB-002 is back because its latest row is a return.
    EXPECT_EQ(s.equipment_out, 3);  // TB-001, TF-001, TF-002
    // TB-002 at midnight and TF-001 at 08:00; the rows one microsecond before the day and at the
    // next midnight stay out.
    EXPECT_EQ(s.today_checkouts, 2);
    // Only GIRIS counts here. "SAYIM" is left out, although the transaction report would display
    // such a type as "Giriş".
    EXPECT_EQ(s.today_checkins, 1);
    EXPECT_EQ(s.generated_at, LocalDateTime(2025, 3, 10, 16, 30));
}

// Uses no fixture, because SetUp would seed people, items and categories.
TEST(ReportQueriesEmpty, AnEmptyDatabaseGivesEmptyReportsAndZeroCounts) {
    varnolek::testing::TestDatabase database;
    database.session().get_session([](db::Session& s) {
        ReportService r(s);
        EXPECT_TRUE(r.get_personnel_equipment_report().empty());
        EXPECT_TRUE(r.get_equipment_status_report().empty());
        EXPECT_TRUE(r.get_transaction_report().empty());
        const auto sum = r.get_inventory_summary();
        // The four statuses are listed even with nothing to count, whereas categories come from
        // stored rows and so leave an empty list.
        const CountList zeros = {{"aktif", 0}, {"arizali", 0}, {"hurda", 0}, {"kayip", 0}};
        EXPECT_EQ(sum.status_counts, zeros);
        EXPECT_TRUE(sum.category_counts.empty());
        EXPECT_EQ(sum.total_equipment + sum.total_personnel + sum.active_personnel + sum.equipment_out +
                      sum.today_checkouts + sum.today_checkins,
                  0);
    });
}

}  // namespace
