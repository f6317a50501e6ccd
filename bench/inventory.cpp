// The inventory services on a depot of 20,000 items, 5,000 persons and 200,000 transactions:
// the holder of one item, a 50-item issue in one unit of work, the equipment list with category
// names and accessory counts (the query alone, and the inventory page's whole load of it into its
// table), a personnel search and the statistics, beside a plain pass over the transactions as the
// floor of the statistics.
#include "bench/transaction_scan.h"
#include "bench/widgets.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/pages/equipment_page.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace varnolek;
using namespace varnolek::db::models;

// Row ids are taken to run from 1 in insert order, as they do in a new database: items are 1 to
// ITEMS and persons 1 to PERSONNEL. The seeding and the random picks of the benchmarks rely on it.
constexpr int ITEMS = 20000;
constexpr int PERSONNEL = 5000;
// An average. Even items get 10 moves, those with i % 4 == 1 get 9 and those with i % 4 == 3 get
// 11: 10,000 × 10 + 5,000 × 9 + 5,000 × 11 = 200,000. Keep it even, or even items no longer end
// with a return.
constexpr int MOVES_PER_ITEM = 10;  // 200,000 transactions
constexpr int CATEGORIES = 12;

// The seeded database the benchmarks share. Members are destroyed in reverse order, so the
// database object goes before the temporary folder that holds its file.
struct Depot {
    QTemporaryDir dir;
    std::unique_ptr<db::DatabaseSession> database;
    User operator_user;
    // About 6,700 ids: two thirds of the 10,000 even items.
    std::vector<std::int64_t> in_depot;  // active items whose latest transaction is a return
    std::int64_t person = 0;

    Depot() {
        database = std::make_unique<db::DatabaseSession>(db::create_db_engine(QDir(dir.path()).filePath("varnolek.db")));
        database->create_all();
        database->get_session([&](db::Session& s) {
            operator_user.username = QStringLiteral("operator");
            operator_user.password_hash = QStringLiteral("-");
            operator_user.full_name = QStringLiteral("Depo Görevlisi");
            operator_user.role = QString::fromLatin1(UserRole::OPERATOR);
            // Added before the seeding, because each transaction row stores operator_user.id.
            s.add(operator_user);
            seed(s.db());
        });
    }

    // Parents go in before children: categories and persons first, then each item followed by its
    // accessories and moves. Transaction ids therefore do not follow time across items: item 1
    // takes the first nine ids, though its moves lie hours apart.
    void seed(SQLite::Database& db) {
        // A fixed seed with plain modulo gives the same depot on every run, so results stay
        // comparable. One more draw anywhere shifts those after it.
        std::mt19937 random(42);
        const char* ranks[] = {"Er", "Çavuş", "Astsubay", "Teğmen", "Yüzbaşı"};
        const char* names[] = {"Ali", "Ayşe", "Mehmet", "Fatma", "Çağrı", "Şule", "Oğuz", "İrem"};
        const char* surnames[] = {"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Öztürk", "Aydın", "Arslan"};
        // Repeated entries act as weights: six of nine make an item active with a chance of two
        // thirds.
        const char* statuses[] = {"aktif", "aktif", "aktif", "aktif", "aktif", "aktif", "arizali", "hurda", "kayip"};

        SQLite::Statement category(db, "INSERT INTO equipment_categories (name, dynamic_schema, created_at, updated_at) "
                                       "VALUES (?, '{\"fields\": []}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
        for (int c = 1; c <= CATEGORIES; ++c) {
            db::bind_all(category, QStringLiteral("Kategori %1").arg(c));
            category.exec();
            // A SQLite statement that has run must be reset before it can be bound again; the
            // loops below do the same.
            category.reset();
        }
        SQLite::Statement person(db, "INSERT INTO personnel (sicil_no, ad, soyad, rutbe, birim, dynamic_fields, is_active, "
                                     "created_at, updated_at) VALUES (?, ?, ?, ?, ?, '{}', ?, CURRENT_TIMESTAMP, "
                                     "CURRENT_TIMESTAMP)");
        for (int p = 1; p <= PERSONNEL; ++p) {
            // First name and surname step at different rates, which gives 64 pairs: p = 8 is Ali
            // Kaya, p = 9 Ayşe Kaya. Every 50th person is inactive, 100 in all.
            db::bind_all(person, QStringLiteral("S%1").arg(p, 6, 10, QLatin1Char('0')), QString::fromUtf8(names[p % 8]),
                         QString::fromUtf8(surnames[(p / 8) % 8]), QString::fromUtf8(ranks[p % 5]),
                         QStringLiteral("Bölük %1").arg(p % 40), p % 50 != 0);
            person.exec();
            person.reset();
        }
        SQLite::Statement item(db, "INSERT INTO equipment (barcode, category_id, seri_no, marka, model, durum, konum, "
                                   "dynamic_fields, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                   "'{\"kalibre\": \"9mm\"}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
        SQLite::Statement accessory(db, "INSERT INTO equipment_accessories (equipment_id, name, created_at, updated_at) "
                                        "VALUES (?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
        SQLite::Statement move(db, "INSERT INTO transactions (equipment_id, personnel_id, type, timestamp, "
                                   "operator_user_id) VALUES (?, ?, ?, ?, ?)");
        const utils::LocalDateTime start(2024, 1, 1, 8, 0, 0, 0);
        for (int i = 1; i <= ITEMS; ++i) {
            const QString status = QString::fromLatin1(statuses[random() % 9]);
            // For example, i = 42 gives barcode VRN00000042, category 7 (1 + 42 % 12), Marka 12,
            // Model 0 and Raf 42.
            db::bind_all(item, QStringLiteral("VRN%1").arg(i, 8, 10, QLatin1Char('0')), 1 + i % CATEGORIES,
                         QStringLiteral("SN-%1").arg(i), QStringLiteral("Marka %1").arg(i % 30),
                         QStringLiteral("Model %1").arg(i % 7), status, QStringLiteral("Raf %1").arg(i % 100));
            item.exec();
            item.reset();
            for (unsigned a = 0; a < random() % 4; ++a) {
                db::bind_all(accessory, i, QStringLiteral("Şarjör"));
                accessory.exec();
                accessory.reset();
            }
            // Alternate issues and returns, ten per item on average; odd items end with an issue.
            const int moves = i % 2 == 0 ? MOVES_PER_ITEM : (i % 4 == 1 ? MOVES_PER_ITEM - 1 : MOVES_PER_ITEM + 1);
            // One person per item for all its moves, so a return always comes from the person who
            // was issued the item. Inactive persons can be drawn too.
            const std::int64_t holder = 1 + random() % PERSONNEL;
            for (int m = 0; m < moves; ++m) {
                // Within round m the items follow each other 1.5 s apart, so a round spans 30,000
                // s and no two moves share a time. Item 1 moves at 08:00:01.5, then at 16:20:01.5.
                // The cast keeps the product in 64 bits: nearly 220,000 × 1,500,000 does not fit a
                // 32-bit int.
                const auto ts = start + std::chrono::microseconds((static_cast<std::int64_t>(m) * ITEMS + i) * 1'500'000);
                db::bind_all(move, i, holder, m % 2 == 0 ? "CIKIS" : "GIRIS", ts, operator_user.id);
                move.exec();
                move.reset();
            }
            // Moves start with an issue at m = 0, so an even count ends with a return. Faulty,
            // scrapped and lost items are left out even when returned.
            if (moves % 2 == 0 && status == QLatin1String("aktif")) in_depot.push_back(i);
        }
        // One active person to receive the batches.
        SQLite::Statement active(db, "SELECT id FROM personnel WHERE is_active = 1 ORDER BY id LIMIT 1");
        active.executeStep();
        // The local statement `person` hides the member, hence this->.
        this->person = active.getColumn(0).getInt64();
    }
};

// Seeds on the first call and lives until the process ends. The benchmarks call it ahead of their
// loop, which keeps the seeding out of the time. They all see the same rows, so one that writes
// must undo its changes.
Depot& depot() {
    static Depot d;
    return d;
}

// Each round opens a session of its own, and that cost is part of the figure. Half of the items,
// the odd ones, have an issue as their latest move.
void BM_CurrentHolder(benchmark::State& state) {
    auto& d = depot();
    std::mt19937 random(7);
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            services::TransactionService service(s, d.operator_user);
            benchmark::DoNotOptimize(service.get_current_holder(1 + random() % ITEMS));
        });
    }
}
BENCHMARK(BM_CurrentHolder)->Unit(benchmark::kMicrosecond);

// The desk's completion: one unit of work, one call per item, rolled back so every round starts
// from the same depot.
void BM_BatchCheckout50(benchmark::State& state) {
    auto& d = depot();
    // Carries on across rounds and wraps at the end of the list, so successive batches take
    // different items. The ids within a batch are distinct as long as in_depot holds at least 50.
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<std::int64_t> ids;
        for (int k = 0; k < 50; ++k) ids.push_back(d.in_depot[next++ % d.in_depot.size()]);
        // Held by hand instead of through get_session, because the round has to end with a
        // rollback.
        auto session = d.database->create_session();
        services::TransactionService service(*session, d.operator_user);
        for (const auto id : ids) benchmark::DoNotOptimize(service.bulk_checkout({id}, d.person));
        // The time holds neither the rollback nor a commit. Without the rollback, items would
        // already be out when the index wraps round to them.
        state.PauseTiming();
        session->rollback();
        session->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchCheckout50)->Unit(benchmark::kMillisecond);

void BM_EquipmentListRows(benchmark::State& state) {
    auto& d = depot();
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            services::EquipmentService service(s, d.operator_user);
            auto rows = service.get_all_rows();
            benchmark::DoNotOptimize(rows.data());
            benchmark::DoNotOptimize(service.get_status_counts());
        });
    }
}
BENCHMARK(BM_EquipmentListRows)->Unit(benchmark::kMillisecond);

// What the user waits for on "Yenile": the category filter, the list query with the status
// counts, and every row put into the table. Side by side with BM_EquipmentListRows (the query alone).
void BM_EquipmentPageLoad(benchmark::State& state) {
    auto& d = depot();
    varnolek::bench::application();  // widgets need one; the page is measured without a screen
    // Built once before the loop: the figure is for reloading a standing page, not for
    // constructing it.
    ui::pages::EquipmentPage page(*d.database, d.operator_user);
    for (auto _ : state) {
        page.refresh_data();
        // The round ends only when the list is in; refresh_data alone does not mark that point.
        page.wait_for_list();
    }
}
BENCHMARK(BM_EquipmentPageLoad)->Unit(benchmark::kMillisecond);


// The text occurs, case aside, in the brands Marka 1 and Marka 10 to 19, which is 11 of the 30
// brands and about 7,300 items: a search with a large result.
void BM_EquipmentSearchRows(benchmark::State& state) {
    auto& d = depot();
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            auto rows = services::EquipmentService(s, d.operator_user).search_rows(QStringLiteral("marka 1"));
            benchmark::DoNotOptimize(rows.data());
        });
    }
}
BENCHMARK(BM_EquipmentSearchRows)->Unit(benchmark::kMillisecond);

// The surname is given in lower case while the rows store "Yılmaz"; 631 of the 5,000 persons carry
// it.
void BM_PersonnelSearch(benchmark::State& state) {
    auto& d = depot();
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            auto found = services::PersonnelService(s, d.operator_user).search(QStringLiteral("yılmaz"));
            benchmark::DoNotOptimize(found.data());
        });
    }
}
BENCHMARK(BM_PersonnelSearch)->Unit(benchmark::kMillisecond);

// The floor the queries that need every item's latest transaction are measured against: one plain
// pass over the transactions, reading the columns of the current-holder rule into memory.
void BM_TransactionScanFloor(benchmark::State& state) {
    auto& d = depot();
    for (auto _ : state) {
        // Each round overwrites the counter, so it reports the rows of one pass and not a sum.
        d.database->get_session(
            [&](db::Session& s) { state.counters["rows"] = double(varnolek::bench::scan_transactions(s)); });
    }
}
BENCHMARK(BM_TransactionScanFloor)->Unit(benchmark::kMillisecond);

void BM_Statistics(benchmark::State& state) {
    auto& d = depot();
    // At one move every 1.5 s this day covers 57,600 of the 200,000 transactions, from the end of
    // round m = 4 into round m = 7. The next move after day_end falls exactly on midnight.
    const utils::LocalDateTime day(2024, 1, 3, 0, 0, 0, 0);
    const utils::LocalDateTime day_end(2024, 1, 3, 23, 59, 59, 999999);
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            services::TransactionService service(s, d.operator_user);
            // The desk's counters: one call for the day, one without bounds.
            benchmark::DoNotOptimize(service.get_statistics(day, day_end));
            benchmark::DoNotOptimize(service.get_statistics());
        });
    }
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);

// By time, the latest moves are the eleventh ones, all issues: item 19,999, then 19,995 and so on.
void BM_RecentTransactions(benchmark::State& state) {
    auto& d = depot();
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            auto rows = services::TransactionService(s, d.operator_user).get_recent_transactions(10);
            benchmark::DoNotOptimize(rows.data());
        });
    }
}
BENCHMARK(BM_RecentTransactions)->Unit(benchmark::kMicrosecond);

// The 10,000 odd items end as issued and are spread at random over 5,000 persons, so a person
// holds two on average and some hold none.
void BM_EquipmentOutToPersonnel(benchmark::State& state) {
    auto& d = depot();
    std::mt19937 random(11);
    for (auto _ : state) {
        d.database->get_session([&](db::Session& s) {
            auto items = services::TransactionService(s, d.operator_user)
                             .get_equipment_out_to_personnel(1 + random() % PERSONNEL);
            benchmark::DoNotOptimize(items.data());
        });
    }
}
BENCHMARK(BM_EquipmentOutToPersonnel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
