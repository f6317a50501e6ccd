// Issue and return: the holder rule, the refusals and their order, batches, statistics, queries;
// the holder kept true whatever the timing (two connections at once, a writer held up past the
// busy timeout) and whatever the clock did.
#include "tests/services/service_fixture.h"
#include "tests/support/log_capture.h"
#include "varnolek/services/report_service.h"
#include "varnolek/services/transaction_service.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <thread>

namespace varnolek::services::testing {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using utils::LocalDateTime;

const QString CIKIS = QString::fromLatin1(TransactionType::CIKIS);
const QString GIRIS = QString::fromLatin1(TransactionType::GIRIS);

class TransactionServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        item = database.add_item(QStringLiteral("TAB-001"), category.id);
        ali = database.add_personnel(QStringLiteral("S100"), QStringLiteral("Ali"), QStringLiteral("Yılmaz"),
                                     QStringLiteral("Çavuş"));
        veli = database.add_personnel(QStringLiteral("S200"), QStringLiteral("Veli"), QStringLiteral("Şahin"));
    }

    Transaction at(const Equipment& e, const std::optional<Personnel>& p, const QString& type, LocalDateTime ts) {
        return database.add_transaction(e.id, p ? std::optional<std::int64_t>(p->id) : std::nullopt, type, ts, admin.id);
    }

    std::optional<Personnel> holder(std::int64_t equipment_id) {
        return work([&](db::Session& s) { return TransactionService(s, admin).get_current_holder(equipment_id); });
    }

    TransactionStatistics stats(std::optional<LocalDateTime> from = std::nullopt,
                                std::optional<LocalDateTime> to = std::nullopt) {
        return work([&](db::Session& s) { return TransactionService(s, admin).get_statistics(from, to); });
    }

    std::vector<std::int64_t> out_to(const Personnel& p) {
        return work([&](db::Session& s) {
            std::vector<std::int64_t> ids;
            for (const auto& e : TransactionService(s, admin).get_equipment_out_to_personnel(p.id)) ids.push_back(e.id);
            return ids;
        });
    }

    Equipment item;
    Personnel ali;
    Personnel veli;
    const LocalDateTime t0{2024, 5, 6, 8, 0, 0, 0};
};

TEST_F(TransactionServiceTest, IssueRecordsOperatorTimeAndOneAuditEntryNamingThePersonWithoutRank) {
    const auto row = work([&](db::Session& s) { return TransactionService(s, admin).checkout(item.id, ali.id); });
    EXPECT_EQ(row.transaction.type, CIKIS);
    EXPECT_EQ(row.transaction.personnel_id, ali.id);
    EXPECT_EQ(row.transaction.operator_user_id, admin.id);
    EXPECT_EQ(row.transaction.timestamp, clock.now());
    EXPECT_EQ(row.equipment.barcode, QStringLiteral("TAB-001"));
    ASSERT_TRUE(row.personnel);
    EXPECT_EQ(row.personnel->display_name(), QStringLiteral("Çavuş Ali Yılmaz"));
    EXPECT_EQ(row.operator_name, QStringLiteral("Ayşe Yönetici"));
    EXPECT_EQ(holder(item.id)->id, ali.id);

    const auto entries = audit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, QStringLiteral("CREATE"));
    EXPECT_EQ(entries[0].table_name, QStringLiteral("transactions"));
    EXPECT_EQ(entries[0].record_id, row.transaction.id);
    EXPECT_EQ(entries[0].user_id, admin.id);
    EXPECT_FALSE(entries[0].old_value);
    EXPECT_EQ(db::json_dumps(*entries[0].new_value),
              db::json_dumps(Json{{"type", "CIKIS"},
                                  {"equipment_id", item.id},
                                  {"equipment_barcode", "TAB-001"},
                                  {"personnel_id", ali.id},
                                  {"personnel_name", "Ali Yılmaz"}}));
    EXPECT_EQ(entries[0].details, QStringLiteral("Equipment checkout: TAB-001 -> Ali Yılmaz"));
}

TEST_F(TransactionServiceTest, ReturnNamesTheHolderEvenWhenDeactivatedAndChangesNoField) {
    work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, ali.id); });
    database.session().get_session([&](db::Session& s) {
        auto p = *s.get<Personnel>(ali.id);
        p.is_active = false;
        s.update(p);
    });
    const auto row = work([&](db::Session& s) { return TransactionService(s, admin).checkin(item.id); });
    EXPECT_EQ(row.transaction.type, GIRIS);
    EXPECT_EQ(row.transaction.personnel_id, ali.id);
    EXPECT_FALSE(holder(item.id));
    EXPECT_EQ(audit().back().details, QStringLiteral("Equipment check-in: TAB-001 <- Ali Yılmaz"));
    EXPECT_EQ(database.raw_text("SELECT durum FROM equipment WHERE id = ?", item.id), QStringLiteral("aktif"));
}

TEST_F(TransactionServiceTest, HolderIsDecidedByTheTransactionRecordedLastWhateverItsTimeStamp) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, int>> moves;  // type and microseconds after t0, in insertion order
        bool out;
    };
    const std::vector<Case> cases{
        {"never issued", {}, false},
        {"issued", {{CIKIS, 0}}, true},
        {"issued then returned", {{CIKIS, 0}, {GIRIS, 1}}, false},
        // The clock was set back: the return was made later but stamped earlier.
        {"return stamped before the issue", {{CIKIS, 10}, {GIRIS, 5}}, false},
        {"issued again, stamped before the return", {{CIKIS, 1}, {GIRIS, 10}, {CIKIS, 5}}, true},
        {"equal stamps, return inserted last", {{CIKIS, 7}, {GIRIS, 7}}, false},
        {"equal stamps, issue inserted last", {{GIRIS, 7}, {CIKIS, 7}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = database.add_item(QStringLiteral("H-%1").arg(++n), category.id);
        for (const auto& [type, us] : c.moves) at(e, ali, type, t0 + microseconds(us));
        const bool available =
            work([&](db::Session& s) { return TransactionService(s, admin).is_equipment_available(e.id); });
        EXPECT_EQ(holder(e.id).has_value(), c.out);
        EXPECT_EQ(available, !c.out);
        const auto listed = out_to(ali);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), e.id) != listed.end(), c.out);
        // Every case so far adds at most one item out; the counts must agree with the holder rule.
        std::int64_t expected_out = 0;
        for (std::int64_t id = item.id; id <= e.id; ++id) expected_out += holder(id) ? 1 : 0;
        EXPECT_EQ(stats().equipment_out, expected_out);
    }
}

TEST_F(TransactionServiceTest, IssueRefusalsComeInTheirOrder) {
    auto hurda = database.add_item(QStringLiteral("HUR-1"), category.id, QStringLiteral("hurda"));
    auto lost_out = database.add_item(QStringLiteral("KAY-1"), category.id);
    at(lost_out, ali, CIKIS, t0);
    database.session().get_session([&](db::Session& s) {
        auto e = *s.get<Equipment>(lost_out.id);
        e.durum = QStringLiteral("kayip");
        s.update(e);
    });
    auto out = database.add_item(QStringLiteral("OUT-1"), category.id);
    at(out, ali, CIKIS, t0);
    const auto passive = database.add_personnel(QStringLiteral("S300"), QStringLiteral("Can"), QStringLiteral("Er"),
                                                std::nullopt, false);

    struct Case {
        const char* name;
        std::int64_t equipment_id;
        std::int64_t personnel_id;
        QString sentence;
    };
    const std::vector<Case> cases{
        {"unknown item and unknown person", 999, 999, QStringLiteral("Ekipman bulunamadı.")},
        {"scrapped item in the depot", hurda.id, ali.id, QStringLiteral("Bu ekipman çıkış için uygun değil. Durum: hurda")},
        {"lost item still out: status first", lost_out.id, veli.id,
         QStringLiteral("Bu ekipman çıkış için uygun değil. Durum: kayip")},
        {"item out", out.id, 999, QStringLiteral("Bu ekipman şu anda zimmetli: Çavuş Ali Yılmaz")},
        {"unknown person", item.id, 999, QStringLiteral("Personel bulunamadı.")},
        {"passive person", item.id, passive.id, QStringLiteral("Bu personel aktif değil.")},
    };
    const auto entries_before = audit().size();
    const auto transactions_before = count("transactions");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, admin).checkout(c.equipment_id, c.personnel_id); }),
                  c.sentence);
    }
    EXPECT_EQ(audit().size(), entries_before);
    EXPECT_EQ(count("transactions"), transactions_before);

    // A scrapped item in the depot is still "available": availability is the holder question only.
    EXPECT_TRUE(work([&](db::Session& s) { return TransactionService(s, admin).is_equipment_available(hurda.id); }));
    // The lost item can still come back.
    EXPECT_EQ(work([&](db::Session& s) { return TransactionService(s, admin).checkin(lost_out.id); }).transaction.personnel_id,
              ali.id);
}

TEST_F(TransactionServiceTest, ReturnRefusals) {
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, admin).checkin(999); }),
              QStringLiteral("Ekipman bulunamadı."));
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, admin).checkin(item.id); }),
              QStringLiteral("Bu ekipman zaten depoda."));
}

TEST_F(TransactionServiceTest, IssuingToSomeoneOtherThanTheRegisteredOwnerIsAllowed) {
    database.session().get_session([&](db::Session& s) {
        auto e = *s.get<Equipment>(item.id);
        e.assigned_personnel_id = veli.id;
        s.update(e);
    });
    EXPECT_NO_THROW(work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, ali.id); }));
    EXPECT_EQ(holder(item.id)->id, ali.id);
}

TEST_F(TransactionServiceTest, BatchWithOneRefusedItemStoresNothingAfterTheCallersRollback) {
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 5; ++i) ids.push_back(database.add_item(QStringLiteral("B-%1").arg(i), category.id).id);
    at(*work([&](db::Session& s) { return s.get<Equipment>(ids[2]); }), veli, CIKIS, t0);
    const auto transactions_before = count("transactions");

    const QString sentence = refusal_of([&](db::Session& s) { TransactionService(s, admin).bulk_checkout(ids, ali.id); });
    EXPECT_EQ(sentence, QStringLiteral("Ekipman %1: Bu ekipman şu anda zimmetli: Veli Şahin").arg(ids[2]));
    EXPECT_EQ(count("transactions"), transactions_before);
    EXPECT_TRUE(audit().empty());
    EXPECT_FALSE(holder(ids[0]));
}

TEST_F(TransactionServiceTest, BatchReportsEveryRefusedIdInOrderAndTheSuccessesStayForTheCaller) {
    const auto five = database.add_item(QStringLiteral("B-5"), category.id);
    const auto seven = database.add_item(QStringLiteral("B-7"), category.id);
    at(five, ali, CIKIS, t0);
    std::int64_t returned_inside = 0;
    const QString sentence = refusal_of([&](db::Session& s) {
        TransactionService service(s, admin);
        try {
            service.bulk_checkin({999, five.id, seven.id});
        } catch (const Refusal&) {
            returned_inside = s.count<Transaction>(QStringLiteral("WHERE type = 'GIRIS'"));
            throw;
        }
    });
    EXPECT_EQ(sentence, QStringLiteral("Ekipman 999: Ekipman bulunamadı.\nEkipman %1: Bu ekipman zaten depoda.").arg(seven.id));
    EXPECT_EQ(returned_inside, 1);
    EXPECT_EQ(holder(five.id)->id, ali.id);
}

TEST_F(TransactionServiceTest, SameIdTwiceInOneBatchIsRefusedTheSecondTimeWithTheNewHolder) {
    const QString sentence =
        refusal_of([&](db::Session& s) { TransactionService(s, admin).bulk_checkout({item.id, item.id}, ali.id); });
    EXPECT_EQ(sentence, QStringLiteral("Ekipman %1: Bu ekipman şu anda zimmetli: Çavuş Ali Yılmaz").arg(item.id));
}

TEST_F(TransactionServiceTest, SuccessfulBatchGivesOneRowPerIdInOrderAndEmptyBatchWritesNothing) {
    const auto second = database.add_item(QStringLiteral("TAB-002"), category.id);
    const auto rows = work([&](db::Session& s) { return TransactionService(s, admin).bulk_checkout({second.id, item.id}, veli.id); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].equipment.id, second.id);
    EXPECT_EQ(rows[1].equipment.id, item.id);
    EXPECT_EQ(audit().size(), 2u);

    EXPECT_TRUE(work([&](db::Session& s) { return TransactionService(s, admin).bulk_checkin({}); }).empty());
    EXPECT_EQ(count("transactions"), 2);
    EXPECT_EQ(audit().size(), 2u);
}

TEST_F(TransactionServiceTest, ReaderIsRefusedOnceForAWholeBatchAndNothingIsWritten) {
    const QString no_right = QStringLiteral("Bu işlem için yetkiniz yok.");
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, reader).bulk_checkout({item.id, 999}, ali.id); }),
              no_right);
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, reader).checkout(item.id, ali.id); }), no_right);
    at(item, ali, CIKIS, t0);
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, reader).checkin(item.id); }), no_right);
    EXPECT_EQ(count("transactions"), 1);
    EXPECT_TRUE(audit().empty());
    // Reading stays open to the reader.
    EXPECT_EQ(work([&](db::Session& s) { return TransactionService(s, reader).get_current_holder(item.id); })->id, ali.id);
}

TEST_F(TransactionServiceTest, StatisticsBoundsAreInclusiveToTheMicrosecond) {
    EXPECT_EQ(stats().total_transactions, 0);
    EXPECT_EQ(stats().equipment_out, 0);

    const LocalDateTime from{2024, 5, 1, 0, 0, 0, 0};
    const LocalDateTime to{2024, 5, 1, 23, 59, 59, 999999};
    const auto other = database.add_item(QStringLiteral("TAB-002"), category.id);
    at(item, ali, CIKIS, from - microseconds(1));  // outside
    at(item, ali, GIRIS, from);                    // inside
    at(item, veli, CIKIS, to);                     // inside, item out
    at(other, veli, CIKIS, to + microseconds(1));  // outside, item out

    const auto day = stats(from, to);
    EXPECT_EQ(day.total_transactions, 2);
    EXPECT_EQ(day.checkouts, 1);
    EXPECT_EQ(day.checkins, 1);
    EXPECT_EQ(day.equipment_out, 2);
    const auto all = stats();
    EXPECT_EQ(all.total_transactions, 4);
    EXPECT_EQ(all.checkouts + all.checkins, all.total_transactions);
    EXPECT_EQ(all.equipment_out, 2);
    EXPECT_EQ(stats(from).total_transactions, 3);
    EXPECT_EQ(stats(std::nullopt, to).total_transactions, 3);
}

TEST_F(TransactionServiceTest, IssueReturnIssueAgainCountsTheItemOnceForTheSecondPerson) {
    work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, ali.id); });
    clock.advance(hours(1));
    work([&](db::Session& s) { TransactionService(s, admin).checkin(item.id); });
    clock.advance(hours(1));
    work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, veli.id); });
    EXPECT_EQ(holder(item.id)->id, veli.id);
    EXPECT_EQ(stats().equipment_out, 1);
    EXPECT_TRUE(out_to(ali).empty());
    EXPECT_EQ(out_to(veli), std::vector<std::int64_t>{item.id});
}

TEST_F(TransactionServiceTest, ItemsOutToAPersonIgnoreStatusAndActiveFlag) {
    const auto broken = database.add_item(QStringLiteral("ARZ-1"), category.id, QStringLiteral("arizali"));
    at(item, ali, CIKIS, t0);
    at(broken, ali, CIKIS, t0);
    database.session().get_session([&](db::Session& s) {
        auto p = *s.get<Personnel>(ali.id);
        p.is_active = false;
        s.update(p);
    });
    EXPECT_EQ(out_to(ali), (std::vector<std::int64_t>{broken.id, item.id}));  // by barcode
    EXPECT_TRUE(out_to(veli).empty());
}

TEST_F(TransactionServiceTest, ListFiltersLimitsAndDayBounds) {
    const auto other = database.add_item(QStringLiteral("TAB-002"), category.id);
    const LocalDateTime day{2024, 5, 2, 0, 0, 0, 0};
    const LocalDateTime day_end{2024, 5, 2, 23, 59, 59, 999999};
    at(item, ali, CIKIS, day);
    at(item, ali, GIRIS, day_end);
    at(other, veli, CIKIS, day + hours(12));
    at(other, veli, GIRIS, day_end + microseconds(1));  // the next day

    const auto ids = [&](const TransactionFilter& f) {
        return work([&](db::Session& s) {
            std::vector<std::int64_t> out;
            for (const auto& r : TransactionService(s, admin).get_all(f)) out.push_back(r.transaction.id);
            return out;
        });
    };
    EXPECT_EQ(ids({}), (std::vector<std::int64_t>{4, 2, 3, 1}));
    EXPECT_EQ(ids({.transaction_type = QString(), .equipment_id = 0}).size(), 4u);
    EXPECT_TRUE(ids({.transaction_type = QStringLiteral("cikis")}).empty());
    EXPECT_EQ(ids({.transaction_type = CIKIS}), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(ids({.equipment_id = other.id}), (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(ids({.personnel_id = ali.id}), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(ids({.start_date = day, .end_date = day_end}), (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_EQ(ids({.limit = 2}), (std::vector<std::int64_t>{4, 2}));

    const auto recent = work([&](db::Session& s) {
        TransactionService service(s, admin);
        const auto a = service.get_recent(3);
        const auto b = service.get_recent_transactions(3);
        EXPECT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) EXPECT_EQ(a[i].transaction.id, b[i].transaction.id);
        return a;
    });
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].equipment.barcode, QStringLiteral("TAB-002"));
    EXPECT_EQ(recent[0].personnel->full_name(), QStringLiteral("Veli Şahin"));
    EXPECT_EQ(recent[0].operator_name, QStringLiteral("Ayşe Yönetici"));

    work([&](db::Session& s) {
        TransactionService service(s, admin);
        EXPECT_EQ(service.get_equipment_history(item.id).size(), 2u);
        EXPECT_EQ(service.get_personnel_history(veli.id).size(), 2u);
        EXPECT_TRUE(service.get_equipment_history(999).empty());
        EXPECT_FALSE(service.get_by_id(999));
        EXPECT_EQ(service.get_by_id(3)->equipment.id, other.id);
    });
}

TEST_F(TransactionServiceTest, SearchOverBarcodeAndPersonFoldingTurkishLetters) {
    const auto other = database.add_item(QStringLiteral("XYZ-9"), category.id);
    at(item, ali, CIKIS, t0);                            // 1: TAB-001, Ali Yılmaz S100
    at(other, veli, CIKIS, t0 + hours(1));               // 2: XYZ-9, Veli Şahin S200
    at(other, std::nullopt, GIRIS, t0 + hours(2));       // 3: XYZ-9 without a person
    const auto ids = [&](const QString& q) {
        return work([&](db::Session& s) {
            std::vector<std::int64_t> out;
            for (const auto& r : TransactionService(s, admin).search(q)) out.push_back(r.transaction.id);
            return out;
        });
    };
    struct Case {
        QString query;
        std::vector<std::int64_t> ids;
    };
    const std::vector<Case> cases{
        {QString(), {3, 2, 1}},
        {QStringLiteral("%"), {3, 2, 1}},
        {QStringLiteral("tab"), {1}},
        {QStringLiteral("xyz"), {3, 2}},
        {QStringLiteral("ALI"), {1}},
        {QStringLiteral("s200"), {2}},
        {QStringLiteral("şahin"), {2}},  // Turkish letters fold too
        {QStringLiteral("Şahin"), {2}},
        {QStringLiteral("YILMAZ"), {1}},
        {QStringLiteral("yilmaz"), {1}},  // ı and i alike
        {QStringLiteral("S_00"), {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(ids(c.query), c.ids);
    }
}

TEST_F(TransactionServiceTest, ADatabaseErrorInsideTheBatchIsNotTurnedIntoARefusal) {
    // An operator id that names no user breaks the foreign key at the insert.
    User ghost = admin;
    ghost.id = 4242;
    EXPECT_THROW(work([&](db::Session& s) { TransactionService(s, ghost).bulk_checkout({item.id}, ali.id); }),
                 SQLite::Exception);
    EXPECT_EQ(count("transactions"), 0);
}

// The first unit of work has looked at the item (as the desk does on a scan) before the second
// one records and commits; its own issue or return must still see that transaction.
TEST_F(TransactionServiceTest, AUnitOfWorkThatReadFirstStillSeesWhatAnotherCommittedBeforeItWrites) {
    struct Case {
        const char* name;
        bool issued_before;  // the item is out when both start
        std::function<void(TransactionService&)> move;
        QString refusal;  // "%1" stands for the item's id
        QString type;
    };
    const std::vector<Case> cases{
        {"two issues", false, [&](TransactionService& t) { t.checkout(item.id, ali.id); },
         QStringLiteral("Bu ekipman şu anda zimmetli: Çavuş Ali Yılmaz"), CIKIS},
        {"two returns", true, [&](TransactionService& t) { t.checkin(item.id); }, QStringLiteral("Bu ekipman zaten depoda."),
         GIRIS},
        {"two issues in batches", false, [&](TransactionService& t) { t.bulk_checkout({item.id}, veli.id); },
         QStringLiteral("Ekipman %1: Bu ekipman şu anda zimmetli: Çavuş Ali Yılmaz"), CIKIS},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item = database.add_item(QStringLiteral("R-%1").arg(++n), category.id);
        if (c.issued_before) work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, ali.id); });
        const QString refusal = refusal_of([&](db::Session& first) {
            TransactionService mine(first, admin);
            EXPECT_EQ(mine.is_equipment_available(item.id), !c.issued_before);
            work([&](db::Session& second) {
                TransactionService theirs(second, admin);
                if (c.type == CIKIS)
                    theirs.checkout(item.id, ali.id);
                else
                    theirs.checkin(item.id);
            });
            c.move(mine);
        });
        EXPECT_EQ(refusal, c.refusal.contains(QStringLiteral("%1")) ? c.refusal.arg(item.id) : c.refusal);
        EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM transactions WHERE equipment_id = ? AND type = ?", item.id, c.type), 1);
    }
}

// Two programs at two desks issue (then return) the same items at the same moment: for each
// item one wins and the other gets the desk's own refusal, never a second row or a lock error.
TEST_F(TransactionServiceTest, TwoConnectionsRacingLeaveOneRowPerItemAndRefuseTheOther) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(database.add_item(QStringLiteral("RACE-%1").arg(i), category.id).id);

    const auto race = [&](const std::function<void(TransactionService&, std::int64_t, int)>& move) {
        std::vector<QString> outcome[2];
        std::latch start(2);
        const auto desk = [&](int side) {
            start.arrive_and_wait();
            for (const std::int64_t id : ids) {
                try {
                    work([&](db::Session& s) {
                        TransactionService service(s, admin);
                        move(service, id, side);
                    });
                    outcome[side].push_back(QStringLiteral("stored"));
                } catch (const Refusal& r) {
                    outcome[side].push_back(r.message());
                } catch (const std::exception& e) {
                    outcome[side].push_back(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
                }
            }
        };
        std::thread a(desk, 0), b(desk, 1);
        a.join();
        b.join();
        std::vector<std::pair<QString, QString>> both;
        for (std::size_t i = 0; i < ids.size(); ++i) both.emplace_back(outcome[0][i], outcome[1][i]);
        return both;
    };

    const auto issued = race([&](TransactionService& t, std::int64_t id, int side) {
        t.checkout(id, side == 0 ? ali.id : veli.id);
    });
    for (const auto& [a, b] : issued) {
        EXPECT_EQ(int(a == "stored") + int(b == "stored"), 1) << a.toStdString() << " / " << b.toStdString();
        const QString refused = a == "stored" ? b : a;
        EXPECT_TRUE(refused.startsWith(QStringLiteral("Bu ekipman şu anda zimmetli: "))) << refused.toStdString();
    }
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM transactions WHERE type = 'CIKIS'"), std::int64_t(ids.size()));

    const auto returned = race([&](TransactionService& t, std::int64_t id, int) { t.checkin(id); });
    for (const auto& [a, b] : returned) {
        EXPECT_EQ(int(a == "stored") + int(b == "stored"), 1) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(a == "stored" ? b : a, QStringLiteral("Bu ekipman zaten depoda."));
    }
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM transactions WHERE type = 'GIRIS'"), std::int64_t(ids.size()));
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log"), 2 * std::int64_t(ids.size()));
}

// Another program holds the database's write lock; the wait ends in the sentence start-up uses.
TEST_F(TransactionServiceTest, AWriterHeldUpPastTheBusyTimeoutIsToldInTurkishAndWritesNothing) {
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    const auto waiting_briefly = [](db::Session& s) { sqlite3_busy_timeout(s.db().getHandle(), 50); };
    const std::vector<std::pair<const char*, std::function<void(TransactionService&)>>> moves{
        {"issue", [&](TransactionService& t) { t.checkout(item.id, ali.id); }},
        {"return", [&](TransactionService& t) { t.checkin(item.id); }},
        // One sentence for the whole batch, not one line per item.
        {"batch", [&](TransactionService& t) { t.bulk_checkout({item.id, item.id}, ali.id); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal_of([&](db::Session& s) {
                      waiting_briefly(s);
                      TransactionService service(s, admin);
                      move(service);
                  }),
                  db::DATABASE_LOCKED_MESSAGE);
    }
    other.exec("ROLLBACK");
    work([](db::Session& s) { sqlite3_busy_timeout(s.db().getHandle(), 5000); });
    EXPECT_EQ(count("transactions"), 0);
    EXPECT_TRUE(audit().empty());
    // Once the other program is done, the same issue goes through.
    EXPECT_NO_THROW(work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, ali.id); }));
}

// Issue at 10:00, the clock corrected to 09:00, return: the return keeps the clock's time and
// still ends the holding; the item can be issued again at once and is counted nowhere as out.
TEST_F(TransactionServiceTest, AClockSetBackBetweenIssueAndReturnChangesNothingOfWhoHoldsWhat) {
    varnolek::testing::LogCapture logs;
    const auto second = database.add_item(QStringLiteral("TAB-002"), category.id);
    clock.set(LocalDateTime(2024, 5, 6, 10, 0, 0, 0));
    work([&](db::Session& s) { TransactionService(s, admin).bulk_checkout({item.id, second.id}, ali.id); });
    clock.set(LocalDateTime(2024, 5, 6, 9, 0, 0, 0));
    const auto back = work([&](db::Session& s) { return TransactionService(s, admin).bulk_checkin({item.id, second.id}); });

    EXPECT_EQ(back.at(0).transaction.timestamp, LocalDateTime(2024, 5, 6, 9, 0, 0, 0));
    EXPECT_FALSE(holder(item.id));
    EXPECT_EQ(refusal_of([&](db::Session& s) { TransactionService(s, admin).checkin(item.id); }),
              QStringLiteral("Bu ekipman zaten depoda."));
    const auto stats = work([&](db::Session& s) { return TransactionService(s, admin).get_statistics(); });
    EXPECT_EQ(stats.equipment_out, 0);
    const auto summary = work([&](db::Session& s) { return ReportService(s).get_inventory_summary(); });
    EXPECT_EQ(summary.equipment_out, 0);
    EXPECT_TRUE(work([&](db::Session& s) { return ReportService(s).get_personnel_equipment_report(); }).empty());

    // Issued again to another person while the clock is still behind.
    work([&](db::Session& s) { TransactionService(s, admin).checkout(item.id, veli.id); });
    EXPECT_EQ(holder(item.id)->id, veli.id);
    const auto out = work([&](db::Session& s) { return TransactionService(s, admin).get_equipment_out_to_personnel(veli.id); });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, item.id);
    const auto status = work([&](db::Session& s) { return ReportService(s).get_equipment_status_report(); });
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].holder_sicil, QStringLiteral("S200"));
    EXPECT_EQ(status[1].holder, QStringLiteral("Depoda"));

    // One line for the batch that found the clock behind, none for the moves after it.
    QStringList clock_lines;
    for (const QString& m : logs.messages(utils::LogLevel::Warning))
        if (m.startsWith(QStringLiteral("The clock went back"))) clock_lines << m;
    ASSERT_EQ(clock_lines.size(), 1) << clock_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(clock_lines[0], QStringLiteral("The clock went back: a transaction of item %1 is stamped "
                                             "2024-05-06 09:00:00.000000, before the item's previous one at "
                                             "2024-05-06 10:00:00.000000; the order of recording decides the holder")
                                  .arg(item.id));
}

}  // namespace
}  // namespace varnolek::services::testing
