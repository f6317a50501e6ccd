// The grouped current holder against its plain definition, one item at a time, on a seeded
// armoury whose time stamps tie and run against the order of recording, with items that never
// moved, returns, re-issues and passive people.
#include "tests/support/db_builder.h"
#include "varnolek/services/report_service.h"
#include "varnolek/services/transaction_service.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

namespace varnolek::services {
namespace {

using db::models::Equipment;
using db::models::Personnel;
using db::models::Transaction;
using utils::LocalDateTime;

const QString CIKIS = QStringLiteral("CIKIS");
const QString GIRIS = QStringLiteral("GIRIS");

// The straightforward definition: per item, the transaction recorded last (the highest id).
struct Latest {
    QString type;
    std::optional<std::int64_t> personnel_id;
    QString timestamp;
};

class GroupedHolder : public varnolek::testing::DatabaseTest {
protected:
    void SetUp() override {
        database.session().get_session([&](db::Session& s) {
            op.username = "op";
            op.password_hash = "x";
            op.full_name = "Operatör";
            op.role = "operator";
            const std::int64_t op_id = s.add(op);
            db::models::EquipmentCategory a, b;
            a.name = "Tabanca";
            b.name = "Tüfek";
            const std::int64_t categories[] = {s.add(a), s.add(b)};
            for (int i = 0; i < 14; ++i) {
                Personnel p;
                p.sicil_no = QString("S-%1").arg(i);
                p.ad = i % 4 == 0 ? QStringLiteral("Ayşe") : QString("Ad%1").arg(i);
                p.soyad = i % 3 == 0 ? QStringLiteral("Çelik") : QString("Soyad%1").arg(i % 5);  // same names too
                if (i % 2) p.rutbe = QStringLiteral("Çvş.");
                p.is_active = i % 5 != 0;  // passive: 0, 5, 10
                people.push_back(s.add(p));
            }
            for (int i = 0; i < 40; ++i) {
                Equipment e;
                e.barcode = QString("VRN-%1").arg((i * 17) % 40, 3, 10, QChar(u'0'));  // barcode order is not id order
                e.category_id = categories[i % 2];
                if (i % 3) e.marka = "Canik";
                items.push_back(s.add(e));
            }
            // Items 0 to 4 never move. The rest move at random among few distinct times, so that
            // many latest time stamps tie and the order of recording is not the time order.
            std::mt19937 random(20240917);
            for (int n = 0; n < 600; ++n) {
                Transaction t;
                t.equipment_id = items[5 + random() % 35];
                if (random() % 12) t.personnel_id = people[random() % people.size()];  // some name nobody
                t.type = random() % 2 ? CIKIS : GIRIS;
                t.timestamp = LocalDateTime(2025, 3, 1, 8, 0) + std::chrono::minutes(random() % 25);
                t.operator_user_id = op_id;
                s.add(t);
            }
            // Issued, returned and issued again to another person, in the future of the rest.
            const auto move = [&](std::int64_t item, std::optional<std::int64_t> person, const QString& type, int day) {
                Transaction t;
                t.equipment_id = item;
                t.personnel_id = person;
                t.type = type;
                t.timestamp = LocalDateTime(2025, 4, day, 9, 0);
                t.operator_user_id = op_id;
                s.add(t);
            };
            move(items[6], people[1], CIKIS, 1);
            move(items[6], people[1], GIRIS, 2);
            move(items[6], people[5], CIKIS, 3);  // to a passive person
            // A tie on the latest time stamp: a return recorded after the issue puts it back.
            move(items[7], people[2], CIKIS, 4);
            move(items[7], people[2], GIRIS, 4);
            move(items[8], people[2], GIRIS, 4);
            move(items[8], people[3], CIKIS, 4);
            move(items[9], std::nullopt, CIKIS, 5);  // an issue naming nobody: out, but held by no one
            // The clock set back: a return stamped before its issue still brings the item back,
            // an issue stamped before the return still takes it out.
            move(items[10], people[4], CIKIS, 9);
            move(items[10], people[4], GIRIS, 2);
            move(items[11], people[4], GIRIS, 9);
            move(items[11], people[6], CIKIS, 2);
        });
    }

    std::map<std::int64_t, Latest> plain_latest() {
        return database.session().get_session([&](db::Session& s) {
            std::map<std::int64_t, Latest> out;
            SQLite::Statement q(s.db(),
                                "SELECT type, personnel_id, timestamp FROM transactions WHERE equipment_id = ? "
                                "ORDER BY id DESC LIMIT 1");
            for (const std::int64_t item : items) {
                q.reset();
                q.bind(1, static_cast<std::int64_t>(item));
                if (!q.executeStep()) continue;
                out[item] = Latest{db::read_text(q.getColumn(0)), db::read_optional_int(q.getColumn(1)),
                                   db::read_text(q.getColumn(2))};
            }
            return out;
        });
    }

    template <class F>
    auto work(F f) {
        return database.session().get_session([&](db::Session& s) { return f(s); });
    }

    db::models::User op;
    std::vector<std::int64_t> people, items;
};

TEST_F(GroupedHolder, ReportsAndCountersAgreeWithThePlainDefinition) {
    const auto latest = plain_latest();
    const auto people_rows = work([](db::Session& s) { return s.select<Personnel>(QStringLiteral("ORDER BY soyad, ad, id")); });
    const auto item_rows = work([](db::Session& s) { return s.select<Equipment>(QStringLiteral("ORDER BY barcode")); });

    // Holdings: every holder in name order, passive ones marked, each with the items in barcode order.
    using Held = std::tuple<std::int64_t, QString, std::int64_t, QString>;  // person, name, item, checkout
    std::vector<Held> expected_holdings;
    int passive_holders = 0;
    for (const Personnel& p : people_rows) {
        bool holds = false;
        for (const Equipment& e : item_rows) {
            const auto l = latest.find(e.id);
            if (l == latest.end() || l->second.type != CIKIS || l->second.personnel_id != p.id) continue;
            holds = true;
            expected_holdings.emplace_back(p.id, p.ad + ' ' + p.soyad + (p.is_active ? "" : " (pasif)"), e.id,
                                           l->second.timestamp);
        }
        passive_holders += holds && !p.is_active;
    }
    ASSERT_GE(passive_holders, 1) << "the seed must give a passive holder";
    std::vector<Held> holdings;
    for (const HoldingsRecord& r : work([](db::Session& s) { return ReportService(s).get_personnel_equipment_report(); })) {
        EXPECT_EQ(r.equipment_count, std::int64_t(r.equipment.size()));
        for (const HeldItemRecord& i : r.equipment)
            holdings.emplace_back(r.personnel_id, r.full_name, i.equipment_id, i.checkout_date.to_storage_string());
    }
    EXPECT_EQ(holdings, expected_holdings);

    // Status: every item with its holder, or in the depot.
    std::map<std::int64_t, QString> expected_sicil;
    int never_moved = 0, out_by_type = 0, out_to_someone = 0;
    for (const Equipment& e : item_rows) {
        const auto l = latest.find(e.id);
        never_moved += l == latest.end();
        QString sicil = "-";
        if (l != latest.end() && l->second.type == CIKIS) {
            ++out_by_type;
            if (l->second.personnel_id) {
                ++out_to_someone;
                for (const Personnel& p : people_rows)
                    if (p.id == *l->second.personnel_id) sicil = p.sicil_no;
            }
        }
        expected_sicil[e.id] = sicil;
    }
    EXPECT_EQ(never_moved, 5);
    ASSERT_LT(out_to_someone, out_by_type) << "the seed must give an issue naming nobody";
    std::map<std::int64_t, QString> sicil;
    for (const EquipmentStatusRecord& r : work([](db::Session& s) { return ReportService(s).get_equipment_status_report(); })) {
        sicil[r.equipment_id] = r.holder_sicil;
        EXPECT_EQ(r.holder == "Depoda", r.holder_sicil == "-") << r.barcode.toStdString();
        // The desk's own look-up of one item agrees.
        const auto desk = work([&](db::Session& s) { return TransactionService(s, op).get_current_holder(r.equipment_id); });
        EXPECT_EQ(desk ? desk->sicil_no : QString("-"), r.holder_sicil) << r.barcode.toStdString();
    }
    EXPECT_EQ(sicil, expected_sicil);

    // Counters: the summary counts every item whose latest is an issue, the desk those with a holder.
    EXPECT_EQ(work([](db::Session& s) { return ReportService(s).get_inventory_summary(); }).equipment_out, out_by_type);
    EXPECT_EQ(work([&](db::Session& s) { return TransactionService(s, op).get_statistics(); }).equipment_out, out_to_someone);
}

TEST_F(GroupedHolder, BoundedStatisticsCountTheRowsInTheBoundsAndTheHoldersOfAll) {
    const LocalDateTime from(2025, 3, 1, 8, 10), to(2025, 3, 1, 8, 14, 59, 999999);
    const auto count = [&](const char* type) {
        return database.raw_int("SELECT COUNT(*) FROM transactions WHERE timestamp >= ? AND timestamp <= ? AND type LIKE ?",
                                from, to, QString(type));
    };
    const auto all = work([&](db::Session& s) { return TransactionService(s, op).get_statistics(); });
    const auto bounded = work([&](db::Session& s) { return TransactionService(s, op).get_statistics(from, to); });
    EXPECT_EQ(bounded.total_transactions, count("%"));
    EXPECT_EQ(bounded.checkouts, count("CIKIS"));
    EXPECT_EQ(bounded.checkins, count("GIRIS"));
    EXPECT_EQ(all.total_transactions, database.raw_int("SELECT COUNT(*) FROM transactions"));
    EXPECT_EQ(bounded.equipment_out, all.equipment_out) << "items out now, whatever the bounds";
}

}  // namespace
}  // namespace varnolek::services
