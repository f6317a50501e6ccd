// The data layer under a full inventory: bulk inserts, a barcode look-up, and the item list with
// category names and accessory counts.
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace varnolek;
using namespace varnolek::db::models;

// Times the writing of a synthetic inventory and then reads from it by barcode and as a whole
// list. Inventory owns a database in a temporary folder, and fill() loads it table by table,
// keeping the returned ids for the rows that refer to them. The insert benchmark builds and fills
// an Inventory of its own, while the read benchmarks share the one from filled(), loaded before
// their timed loops. The two list benchmarks run the same query with and without building records,
// so their difference is the cost of the records.
constexpr int ITEMS = 20'000;
constexpr int PERSONNEL = 5'000;
constexpr int TRANSACTIONS = 200'000;
constexpr int ACCESSORIES = 10'000;
constexpr int CHUNKS = 4;  // units of work per table

// Members are destroyed in reverse order: the session and the engine go before dir removes the
// folder that holds their file.
struct Inventory {
    QTemporaryDir dir;
    std::shared_ptr<db::Engine> engine;
    std::unique_ptr<db::DatabaseSession> session;
    std::vector<std::int64_t> item_ids;

    Inventory() {
        engine = db::create_db_engine(dir.filePath(QStringLiteral("varnolek.db")));
        session = std::make_unique<db::DatabaseSession>(engine);
        session->create_all();
    }

    // Call it once per Inventory: barcodes and numbers start from 0 on each call, and item_ids is
    // only ever appended to.
    void fill() {
        std::int64_t operator_id = 0;
        std::vector<std::int64_t> categories, people;
        session->get_session([&](db::Session& s) {
            User u;
            u.username = QStringLiteral("admin");
            u.password_hash = QStringLiteral("hash");
            u.full_name = QStringLiteral("Yönetici");
            operator_id = s.add(u);
            for (int c = 0; c < 10; ++c) {
                EquipmentCategory cat;
                cat.name = QStringLiteral("Kategori %1").arg(c);
                categories.push_back(s.add(cat));
            }
        });
        for (int chunk = 0; chunk < CHUNKS; ++chunk) {
            session->get_session([&](db::Session& s) {
                // Multiplying before dividing makes each range start where the last one ended,
                // with no row lost even if the count did not divide evenly. Chunk 1 covers 1,250
                // to 2,499.
                for (int i = chunk * PERSONNEL / CHUNKS; i < (chunk + 1) * PERSONNEL / CHUNKS; ++i) {
                    Personnel p;
                    p.sicil_no = QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0'));
                    p.ad = QStringLiteral("Ad%1").arg(i);
                    p.soyad = QStringLiteral("Soyad%1").arg(i);
                    p.rutbe = QStringLiteral("Çvş.");
                    people.push_back(s.add(p));
                }
            });
        }
        for (int chunk = 0; chunk < CHUNKS; ++chunk) {
            session->get_session([&](db::Session& s) {
                for (int i = chunk * ITEMS / CHUNKS; i < (chunk + 1) * ITEMS / CHUNKS; ++i) {
                    Equipment e;
                    e.barcode = QStringLiteral("VRN%1").arg(i, 8, 10, QLatin1Char('0'));
                    e.category_id = categories[static_cast<std::size_t>(i) % categories.size()];
                    e.marka = QStringLiteral("Marka");
                    e.model = QStringLiteral("M%1").arg(i % 50);
                    e.seri_no = QStringLiteral("SN%1").arg(i);
                    // The inner pair makes this an object with one key, not an array, so each item
                    // carries a small JSON value to write and read back.
                    e.dynamic_fields = nlohmann::ordered_json{{"kalibre", "9 mm"}};
                    item_ids.push_back(s.add(e));
                }
                for (int i = chunk * ACCESSORIES / CHUNKS; i < (chunk + 1) * ACCESSORIES / CHUNKS; ++i) {
                    EquipmentAccessory a;
                    // The items of this chunk are already in item_ids, so i is below its size each
                    // time: chunk 1 has 10,000 ids for indexes 2,500 to 4,999. Items 0 to 9,999
                    // get one accessory each and the rest none.
                    a.equipment_id = item_ids[static_cast<std::size_t>(i) % item_ids.size()];
                    a.name = QStringLiteral("Şarjör");
                    s.add(a);
                }
            });
        }
        const utils::LocalDateTime start(2025, 1, 1, 8, 0, 0);
        for (int chunk = 0; chunk < CHUNKS; ++chunk) {
            session->get_session([&](db::Session& s) {
                for (int i = chunk * TRANSACTIONS / CHUNKS; i < (chunk + 1) * TRANSACTIONS / CHUNKS; ++i) {
                    Transaction t;
                    t.equipment_id = item_ids[static_cast<std::size_t>(i) % item_ids.size()];
                    // 5,000 divides 20,000, so an item meets the same person in every round: item
                    // 7,000 always goes with person 2,000, and a return names whoever had the
                    // issue.
                    t.personnel_id = people[static_cast<std::size_t>(i) % people.size()];
                    // Ten rounds over the items, issue first: i = 0 issues item 0 and i = 20,000
                    // returns it. The last round is a return, so every item ends up back in.
                    t.type = QString::fromLatin1((i / ITEMS) % 2 == 0 ? TransactionType::CIKIS : TransactionType::GIRIS);
                    t.timestamp = start + std::chrono::minutes(i);
                    t.operator_user_id = operator_id;
                    s.add(t);
                }
            });
        }
    }
};

Inventory& filled() {
    // The lambda fills the inventory before any caller can see it. It returns a local by value, so
    // Inventory has to stay movable.
    static Inventory inventory = [] {
        Inventory i;
        i.fill();
        return i;
    }();
    return inventory;
}

void BM_InsertInventory(benchmark::State& state) {
    for (auto _ : state) {
        // Declared inside the loop, so creating the folder and tables and removing them again
        // counts towards the time along with the inserts.
        Inventory inventory;
        inventory.fill();
        benchmark::DoNotOptimize(inventory.item_ids.size());
    }
    // 235,000 rows; the one user and the ten categories are left out.
    state.counters["rows"] = ITEMS + PERSONNEL + TRANSACTIONS + ACCESSORIES;
}
BENCHMARK(BM_InsertInventory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ItemByBarcode(benchmark::State& state) {
    auto& inventory = filled();
    int i = 0;
    for (auto _ : state) {
        // The first look-ups go to items 0, 7,919, 15,838 and 3,757, far apart rather than
        // neighbours. The padding has to match the one in fill(), or nothing is found.
        const QString barcode = QStringLiteral("VRN%1").arg((i++ * 7919) % ITEMS, 8, 10, QLatin1Char('0'));
        auto item = inventory.session->get_session(
            [&](db::Session& s) { return s.first<Equipment>(QStringLiteral("WHERE barcode = ?"), barcode); });
        // A failed look-up reports an error instead of a time for finding nothing.
        if (!item) state.SkipWithError("item not found");
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(BM_ItemByBarcode)->Unit(benchmark::kMicrosecond);

struct ItemRow {
    Equipment item;
    QString category_name;
    std::int64_t accessories = 0;
};

// The subquery yields at most one row per item, so joining it cannot multiply items. The left join
// keeps the 10,000 items without accessories, and coalesce turns their missing count into 0.
void BM_ItemListWithCategoryAndAccessoryCount(benchmark::State& state) {
    auto& inventory = filled();
    // The table's own columns, then the category name and the number of accessories.
    const std::string sql =
        "SELECT " + db::column_list<Equipment>() + ", equipment_categories.name, coalesce(acc.n, 0) FROM equipment" +
        " JOIN equipment_categories ON equipment_categories.id = equipment.category_id"
        " LEFT JOIN (SELECT equipment_id, COUNT(*) AS n FROM equipment_accessories GROUP BY equipment_id) AS acc"
        " ON acc.equipment_id = equipment.id ORDER BY equipment.barcode";
    // Columns count from 0, so this is the index of the category name, and the accessory count
    // comes right after it.
    const int extra = db::column_count<Equipment>();
    for (auto _ : state) {
        auto rows = inventory.session->get_session([&](db::Session& s) {
            std::vector<ItemRow> out;
            out.reserve(ITEMS);
            // Prepared anew in each pass and destroyed before the session ends, so the cost of
            // preparing is in the figure.
            SQLite::Statement q(s.db(), sql);
            while (q.executeStep()) {
                ItemRow row;
                row.item = db::read_row<Equipment>(q);
                row.category_name = db::read_text(q.getColumn(extra));
                row.accessories = q.getColumn(extra + 1).getInt64();
                out.push_back(std::move(row));
            }
            return out;
        });
        if (rows.size() != ITEMS) state.SkipWithError("wrong number of items");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ItemListWithCategoryAndAccessoryCount)->Unit(benchmark::kMillisecond);

// The same query stepped through without building records: what SQLite itself costs.
void BM_ItemListQueryOnly(benchmark::State& state) {
    auto& inventory = filled();
    // Has to stay the same text as in the benchmark above, or the gap between the two figures
    // would no longer be the cost of building records.
    const std::string sql =
        "SELECT " + db::column_list<Equipment>() + ", equipment_categories.name, coalesce(acc.n, 0) FROM equipment" +
        " JOIN equipment_categories ON equipment_categories.id = equipment.category_id"
        " LEFT JOIN (SELECT equipment_id, COUNT(*) AS n FROM equipment_accessories GROUP BY equipment_id) AS acc"
        " ON acc.equipment_id = equipment.id ORDER BY equipment.barcode";
    for (auto _ : state) {
        const auto n = inventory.session->get_session([&](db::Session& s) {
            SQLite::Statement q(s.db(), sql);
            std::size_t rows = 0;
            while (q.executeStep()) ++rows;
            return rows;
        });
        if (n != ITEMS) state.SkipWithError("wrong number of items");
    }
}
BENCHMARK(BM_ItemListQueryOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
