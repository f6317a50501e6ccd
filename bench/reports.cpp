// The four report queries and the XLSX and PDF exports on an armoury of 20,000 items, 5,000 people
// and 200,000 transactions, beside a plain pass over the transactions as their floor.
#include "bench/transaction_scan.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/report_service.h"

#include <QTemporaryDir>


#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace varnolek;
using namespace varnolek::services;

namespace {

// Times the report queries and the file exports against one seeded database. The first call of
// armoury() builds that database in a temporary folder, and the later benchmarks of the run read
// the same one, so their figures can be compared. in_unit_of_work() opens a session, puts a
// ReportService on it and hands back what the callback returns. The export benchmarks take their
// records from status_rows() or transaction_rows(), which query once and keep the result, so the
// query stays out of their timed loops.
constexpr int ITEMS = 20000;
constexpr int PEOPLE = 5000;
// Has to be an even multiple of ITEMS for the issue and return pattern below: 200,000 / 20,000
// gives ten rounds, numbered 0 to 9. With nine rounds the last would be an even one and leave
// every item out.
constexpr int TRANSACTIONS = 200000;

// Member order matters: database is declared after dir and so destroyed first, before the
// temporary folder is removed with the file in it.
struct Armoury {
    QTemporaryDir dir;
    std::unique_ptr<db::DatabaseSession> database;

    // Parents go in before children, because s.add() returns the id that later rows refer to.
    // Values come from the loop index or from a generator with a fixed seed, so each run measures
    // the same data.
    Armoury() {
        database = std::make_unique<db::DatabaseSession>(db::create_db_engine(dir.filePath("varnolek.db")));
        database->create_all();
        database->get_session([](db::Session& s) {
            std::mt19937 random(42);
            db::models::User op;
            op.username = "op";
            op.password_hash = "x";
            op.full_name = "Operatör Bir";
            op.role = "operator";
            const std::int64_t op_id = s.add(op);
            std::vector<std::int64_t> categories;
            for (const char* name : {"Tabanca", "Tüfek", "Dürbün", "Telsiz", "Yelek", "Kask", "Şarjör", "Bıçak"}) {
                db::models::EquipmentCategory c;
                c.name = QString::fromUtf8(name);
                categories.push_back(s.add(c));
            }
            std::vector<std::int64_t> people;
            for (int i = 0; i < PEOPLE; ++i) {
                db::models::Personnel p;
                p.sicil_no = QString("S-%1").arg(i, 5, 10, QChar(u'0'));
                p.ad = QString("Ad%1").arg(i % 97);
                // 97 and 389 are different primes, so a pair of ad and soyad would repeat only
                // after 37,733 people; the 5,000 here are all distinct.
                p.soyad = QString("Soyadı%1").arg(i % 389);
                if (i % 3) p.rutbe = QStringLiteral("Çvş.");
                p.birim = QString("%1. Bölük").arg(i % 12);
                // Indexes 0, 20, 40 and so on are inactive, 250 people in all; they can still be
                // drawn for transactions below.
                p.is_active = i % 20 != 0;
                people.push_back(s.add(p));
            }
            // "aktif" fills three of the six places, so about half the items get it. The status
            // follows the index alone, not the transactions: item 4 is "hurda" and still ends up
            // issued.
            const char* statuses[] = {"aktif", "aktif", "aktif", "arizali", "hurda", "kayip"};
            std::vector<std::int64_t> items;
            for (int i = 0; i < ITEMS; ++i) {
                db::models::Equipment e;
                e.barcode = QString("VRN%1").arg(i, 8, 10, QChar(u'0'));
                e.category_id = categories[std::size_t(i) % categories.size()];
                e.marka = QStringLiteral("Sarsılmaz");
                e.model = QString("M%1").arg(i % 50);
                e.seri_no = QString("SN%1").arg(i);
                e.durum = QString::fromLatin1(statuses[i % 6]);
                e.konum = QString("Dolap %1").arg(i % 40);
                items.push_back(s.add(e));
                if (i % 4 == 0) {
                    db::models::EquipmentAccessory a;
                    a.equipment_id = items.back();
                    a.name = QStringLiteral("Kılıf");
                    s.add(a);
                }
            }
            // Ten transactions an item, issue and return in turn; about one item in two ends out.
            const utils::LocalDateTime start(2024, 1, 1, 8, 0);
            for (int i = 0; i < TRANSACTIONS; ++i) {
                const int item = i % ITEMS;
                const int round = i / ITEMS;
                const bool last_round = round == TRANSACTIONS / ITEMS - 1;
                // Even rounds issue every item and odd rounds return it, except that round 9
                // issues the even items once more. So i = 180,000 is item 0 in round 9 and becomes
                // CIKIS, while i = 180,001 is item 1 and becomes GIRIS.
                const bool issue = round % 2 == 0 || (last_round && item % 2 == 0);
                db::models::Transaction t;
                t.equipment_id = items[std::size_t(item)];
                // Drawn anew for each row, so a return usually names another person than the issue
                // before it.
                t.personnel_id = people[random() % people.size()];
                t.type = issue ? "CIKIS" : "GIRIS";
                // One minute apart, so insertion order is also time order; the last row falls on
                // 19 May 2024 at 05:19.
                t.timestamp = start + std::chrono::minutes(i);
                t.operator_user_id = op_id;
                s.add(t);
            }
        });
    }
};

// Built on the first call and kept until the program ends. All benchmarks share it, so one that
// wrote to it would change the figures of those that run after it.
Armoury& armoury() {
    static Armoury a;
    return a;
}

// Benchmarks call it before their timed loop, so that the seeding is never measured.
template <class F>
auto in_unit_of_work(F f) {
    // The lambda returns by value, so the result outlives both the session and the ReportService,
    // which end with this call.
    return armoury().database->get_session([&](db::Session& s) {
        ReportService r(s);
        return f(r);
    });
}

// The floor the queries that need every item's latest transaction are measured against: one plain
// pass over the transactions, reading the columns of the current-holder rule into memory.
void BM_TransactionScanFloor(benchmark::State& state) {
    armoury();
    for (auto _ : state) {
        armoury().database->get_session(
            [&](db::Session& s) { state.counters["rows"] = double(varnolek::bench::scan_transactions(s)); });
    }
}
BENCHMARK(BM_TransactionScanFloor)->Unit(benchmark::kMillisecond);

void BM_HoldingsReport(benchmark::State& state) {
    armoury();
    for (auto _ : state) {
        auto rows = in_unit_of_work([](ReportService& r) { return r.get_personnel_equipment_report(); });
        // Makes the compiler treat the records as used. They are destroyed at the end of each
        // pass, so freeing them is part of the measured time.
        benchmark::DoNotOptimize(rows);
        state.counters["people"] = double(rows.size());
    }
}
BENCHMARK(BM_HoldingsReport)->Unit(benchmark::kMillisecond);

void BM_EquipmentStatusReport(benchmark::State& state) {
    armoury();
    for (auto _ : state) {
        auto rows = in_unit_of_work([](ReportService& r) { return r.get_equipment_status_report(); });
        benchmark::DoNotOptimize(rows);
        state.counters["items"] = double(rows.size());
    }
}
BENCHMARK(BM_EquipmentStatusReport)->Unit(benchmark::kMillisecond);

void BM_TransactionReportAll(benchmark::State& state) {
    armoury();
    for (auto _ : state) {
        auto rows = in_unit_of_work([](ReportService& r) { return r.get_transaction_report(); });
        benchmark::DoNotOptimize(rows);
        state.counters["rows"] = double(rows.size());
    }
}
BENCHMARK(BM_TransactionReportAll)->Unit(benchmark::kMillisecond);

void BM_TransactionReportOneWeek(benchmark::State& state) {
    // Both ends lie inside the seeded period: 10,080 transactions, one for each minute of seven
    // days, from i = 44,160 to i = 54,239.
    const utils::LocalDateTime from(2024, 2, 1, 0, 0, 0, 0);
    const utils::LocalDateTime to(2024, 2, 7, 23, 59, 59, 999999);
    armoury();
    for (auto _ : state) {
        auto rows = in_unit_of_work([&](ReportService& r) { return r.get_transaction_report(from, to); });
        benchmark::DoNotOptimize(rows);
        state.counters["rows"] = double(rows.size());
    }
}
BENCHMARK(BM_TransactionReportOneWeek)->Unit(benchmark::kMillisecond);

void BM_InventorySummary(benchmark::State& state) {
    armoury();
    for (auto _ : state) {
        auto summary = in_unit_of_work([](ReportService& r) { return r.get_inventory_summary(); });
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_InventorySummary)->Unit(benchmark::kMillisecond);

// The records of a generation as the reports page keeps them: one copy, shared with the export
// that writes them.
const std::shared_ptr<const ReportData>& status_rows() {
    // The query runs on the first call only; later calls return the same pointer.
    static const auto rows = std::make_shared<const ReportData>(
        in_unit_of_work([](ReportService& r) { return r.get_equipment_status_report(); }));
    return rows;
}

// Built only when a transaction export runs, so a filtered run without one never loads these
// 200,000 records. Once loaded, they stay in memory until the program ends.
const std::shared_ptr<const ReportData>& transaction_rows() {
    static const auto rows =
        std::make_shared<const ReportData>(in_unit_of_work([](ReportService& r) { return r.get_transaction_report(); }));
    return rows;
}

void BM_ExcelEquipmentStatus20k(benchmark::State& state) {
    // Must come before the loop: the first call may seed the database and run the status query,
    // and neither belongs in the export's time.
    const auto data = status_rows();
    armoury();
    for (auto _ : state) {
        auto bytes = in_unit_of_work([&](ReportService& r) { return r.export_to_excel(report_types::EQUIPMENT_STATUS, *data); });
        benchmark::DoNotOptimize(bytes);
    }
}
// A fixed count replaces the library's own search for one, which could repeat a slow export more
// often than wanted.
BENCHMARK(BM_ExcelEquipmentStatus20k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfEquipmentStatus20k(benchmark::State& state) {
    const auto data = status_rows();
    armoury();
    for (auto _ : state) {
        auto bytes = in_unit_of_work([&](ReportService& r) { return r.export_to_pdf(report_types::EQUIPMENT_STATUS, *data); });
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PdfEquipmentStatus20k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExcelTransactions200k(benchmark::State& state) {
    const auto data = transaction_rows();
    armoury();
    for (auto _ : state) {
        auto bytes = in_unit_of_work([&](ReportService& r) { return r.export_to_excel(report_types::TRANSACTIONS, *data); });
        benchmark::DoNotOptimize(bytes);
    }
}
// A single pass, so the figure is one sample and not an average.
BENCHMARK(BM_ExcelTransactions200k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PdfTransactions200k(benchmark::State& state) {
    const auto data = transaction_rows();
    armoury();
    for (auto _ : state) {
        auto bytes = in_unit_of_work([&](ReportService& r) { return r.export_to_pdf(report_types::TRANSACTIONS, *data); });
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PdfTransactions200k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
