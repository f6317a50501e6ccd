// Ten years of a unit's armoury, for the benchmarks that follow the program through a large data
// folder: three sizes, built through SQLite directly in the forms the program writes, once, into a
// file that later runs reuse.
//
//   S:  2,000 items,    500 people,    50,000 transactions
//   M: 20,000 items,  3,000 people,   500,000 transactions
//   L: 80,000 items, 10,000 people, 2,000,000 transactions
//
// Every item alternates issue and return over the ten years up to the last day, each return from
// the person of the issue before it; one item in ten is out at the end. The rows are written in
// time order, as the desk writes them, so an item's latest transaction is also its highest id.
// Every transaction has the audit entry the desk writes beside it, and every item and person the
// entry of its creation. The files live in $VARNOLEK_BENCH_DATA, or in "varnolek-bench" of the
// system's temporary folder; a run works on a copy of its own.
#pragma once

#include "varnolek/config.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/json_text.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/utils/clock.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolek::bench {

struct DataSize {
    const char* name;
    int items;
    int people;
    int moves_per_item;  // on average: items end in the depot with one move less or more
};

inline constexpr DataSize SIZE_S{"S", 2000, 500, 25};
inline constexpr DataSize SIZE_M{"M", 20000, 3000, 25};
inline constexpr DataSize SIZE_L{"L", 80000, 10000, 25};
inline constexpr std::array<DataSize, 3> SIZES{SIZE_S, SIZE_M, SIZE_L};

// The benchmark argument of a size: its index in SIZES.
inline const DataSize& size_of(const benchmark::State& state) { return SIZES.at(std::size_t(state.range(0))); }

// The last day of the data, a Thursday afternoon; the benchmarks' clock starts there, so that the
// day's figures have a day's rows behind them.
// (Functions: a time made during static initialisation would depend on the clock module's own.)
inline utils::LocalDateTime last_move() { return utils::LocalDateTime(2026, 1, 15, 16, 0, 0); }
inline utils::LocalDateTime first_move() { return utils::LocalDateTime(2016, 1, 15, 8, 0, 0); }

// The clock of the benchmarks: the data's last day, running from there.
class DataClock final : public utils::Clock {
public:
    DataClock() : started_(std::chrono::steady_clock::now()) {}
    utils::LocalDateTime now() const override {
        const auto ran = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
        return last_move() + std::chrono::minutes(1) + ran;
    }

private:
    std::chrono::steady_clock::time_point started_;
};

namespace detail {

inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

inline void exec(sqlite3* db, const std::string& sql) { check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str()); }

// One prepared insert, bound column by column from 1 and run by `row()`.
class Insert {
public:
    Insert(sqlite3* db, const char* sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &q_, nullptr), db, sql); }
    ~Insert() { sqlite3_finalize(q_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int i, const std::string& v) {
        sqlite3_bind_text(q_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& integer(int i, std::int64_t v) {
        sqlite3_bind_int64(q_, i, v);
        return *this;
    }
    Insert& null(int i) {
        sqlite3_bind_null(q_, i);
        return *this;
    }
    std::int64_t row() {
        check(sqlite3_step(q_), db_, "insert");
        sqlite3_reset(q_);
        sqlite3_clear_bindings(q_);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* q_ = nullptr;
};

inline std::string utf8(const QString& s) { return s.toStdString(); }
inline std::string json(const nlohmann::ordered_json& j) { return db::json_dumps(j); }

struct Person {
    std::string ad, soyad, full_name;
    bool active = true;
};

struct Item {
    std::string barcode;
    bool aktif = true;
    int moves = 0;
    std::int64_t owner = 0;  // 0: none
};

// Writes the data of `size` into the program's empty schema at `path`.
inline void fill(const QString& path, const DataSize& size) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close);
    exec(db, "PRAGMA journal_mode = OFF");
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "PRAGMA cache_size = -262144");
    exec(db, "BEGIN");
    std::mt19937 random(20160115);
    const auto pick = [&random](std::size_t n) { return std::size_t(random() % n); };
    const std::string created = first_move().to_storage_string().toStdString();
    const auto utc = [](const utils::LocalDateTime& t) { return t.to_storage_string().left(19).toStdString(); };

    // Users: the administrator of the first run and three desk operators.
    Insert user(db, "INSERT INTO users (username, password_hash, role, full_name, is_active, failed_attempts, created_at, "
                    "updated_at) VALUES (?1, '-', ?2, ?3, 1, 0, ?4, ?4)");
    const std::array<std::array<const char*, 3>, 4> users{{{"admin", "admin", "Depo Sorumlusu"},
                                                           {"nobetci1", "operator", "Mehmet Öztürk"},
                                                           {"nobetci2", "operator", "Ayşe Kılıç"},
                                                           {"nobetci3", "operator", "Hüseyin Çelik"}}};
    std::vector<std::string> operator_names;
    for (const auto& u : users) {
        user.text(1, u[0]).text(2, u[1]).text(3, u[2]).text(4, utc(first_move())).row();
        operator_names.emplace_back(u[2]);
    }
    Insert setting(db, "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)");
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"app_initialized", "true"}, {"app_version", "1.3.0"}, {"org_name", "Jandarma Komando Tugayı"},
             {"org_unit", "Silah Deposu"}, {"barcode_prefix", "VRN"}, {"auto_backup_on_exit", "false"}})
        setting.text(1, key).text(2, value).text(3, created).row();

    Insert audit(db, "INSERT INTO audit_log (user_id, action, table_name, record_id, old_value, new_value, timestamp, "
                     "details) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7)");

    const std::array<std::pair<const char*, nlohmann::ordered_json>, 8> categories{{
        {"Tabanca", {{"fields", {{{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"required", true}, {"order", 1}}}}}},
        {"Tüfek", {{"fields", {{{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"order", 1}}}}}},
        {"Makineli Tüfek", {{"fields", {{{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"order", 1}}}}}},
        {"Dürbün", {{"fields", nlohmann::ordered_json::array()}}},
        {"Telsiz", {{"fields", {{{"key", "frekans"}, {"label", "Frekans"}, {"type", "text"}, {"order", 1}}}}}},
        {"Çelik Yelek", {{"fields", {{{"key", "beden"}, {"label", "Beden"}, {"type", "select"}, {"options", {"M", "L", "XL"}}, {"order", 1}}}}}},
        {"Kask", {{"fields", nlohmann::ordered_json::array()}}},
        {"Şarjör", {{"fields", {{{"key", "kapasite"}, {"label", "Kapasite"}, {"type", "number"}, {"order", 1}}}}}},
    }};
    Insert category(db, "INSERT INTO equipment_categories (name, description, dynamic_schema, created_at, updated_at) "
                        "VALUES (?1, NULL, ?2, ?3, ?3)");
    for (const auto& [name, schema] : categories) category.text(1, name).text(2, json(schema)).text(3, utc(first_move())).row();

    static const std::array<const char*, 16> names{"Ali", "Ayşe", "Mehmet", "Fatma", "Çağrı", "Şule", "Oğuz", "İrem",
                                                   "Hüseyin", "Gülşen", "Emre", "Zeynep", "Murat", "Özlem", "Kadir", "Büşra"};
    static const std::array<const char*, 16> surnames{"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Öztürk", "Aydın", "Arslan",
                                                      "Doğan", "Kılıç", "Aslan", "Çetin", "Kara", "Koç", "Kurt", "Özdemir"};
    static const std::array<const char*, 7> ranks{"Er", "Onbaşı", "Çavuş", "Astsubay", "Teğmen", "Üsteğmen", "Yüzbaşı"};
    Insert person(db, "INSERT INTO personnel (sicil_no, ad, soyad, rutbe, birim, telefon, email, photo_path, "
                      "dynamic_fields, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, NULL, "
                      "'{}', ?7, ?8, ?8)");
    std::vector<Person> people(std::size_t(size.people) + 1);
    for (int p = 1; p <= size.people; ++p) {
        Person& who = people[std::size_t(p)];
        who.ad = names[pick(names.size())];
        who.soyad = surnames[pick(surnames.size())];
        who.full_name = who.ad + ' ' + who.soyad;
        who.active = p % 20 != 0;
        char sicil[16];
        std::snprintf(sicil, sizeof sicil, "S%06d", p);
        char phone[24];
        std::snprintf(phone, sizeof phone, "05%02d %03d %04d", 30 + p % 20, p % 1000, p % 10000);
        person.text(1, sicil).text(2, who.ad).text(3, who.soyad).text(4, ranks[pick(ranks.size())])
            .text(5, std::to_string(1 + p % 40) + ". Bölük").text(6, phone).integer(7, who.active ? 1 : 0).text(8, utc(first_move()));
        const std::int64_t id = person.row();
        audit.integer(1, 1).text(2, "CREATE").text(3, "personnel").integer(4, id)
            .text(5, json({{"sicil_no", sicil}, {"ad", who.ad}, {"soyad", who.soyad}})).text(6, created)
            .text(7, "Personnel created: " + who.full_name).row();
    }

    static const std::array<const char*, 8> brands{"Sarsılmaz", "MKE", "Canik", "Aselsan", "Glock", "HK", "Beretta", "Yaşar"};
    static const std::array<const char*, 9> statuses{"arizali", "hurda", "kayip", "aktif", "aktif", "aktif", "aktif", "aktif", "aktif"};
    Insert item(db, "INSERT INTO equipment (barcode, category_id, seri_no, marka, model, durum, konum, "
                    "assigned_personnel_id, dynamic_fields, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                    "?8, ?9, ?10, ?10)");
    Insert accessory(db, "INSERT INTO equipment_accessories (equipment_id, name, serial_no, notes, created_at, updated_at) "
                         "VALUES (?1, ?2, NULL, NULL, ?3, ?3)");
    std::vector<Item> items(std::size_t(size.items) + 1);
    for (int i = 1; i <= size.items; ++i) {
        Item& it = items[std::size_t(i)];
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "VRN%09d", i);
        it.barcode = barcode;
        // One item in ten ends out (an odd number of moves); the others end in the depot, and only
        // those may be out of service.
        const bool ends_out = i % 10 == 0;
        it.moves = ends_out ? size.moves_per_item : size.moves_per_item + (i % 2 ? 1 : -1);
        const std::string status = ends_out ? "aktif" : statuses[pick(statuses.size())];
        it.aktif = status == "aktif";
        if (i % 2 == 0) it.owner = 1 + std::int64_t(pick(std::size_t(size.people)));
        const int category_id = 1 + i % int(categories.size());
        item.text(1, it.barcode).integer(2, category_id).text(3, "SN-" + std::to_string(100000 + i))
            .text(4, brands[pick(brands.size())]).text(5, "M" + std::to_string(1 + i % 40)).text(6, status)
            .text(7, "Dolap " + std::to_string(1 + i % 60) + " / Raf " + std::to_string(1 + i % 8));
        if (it.owner) item.integer(8, it.owner); else item.null(8);
        item.text(9, category_id == 1 || category_id == 2 ? R"({"kalibre": "9x19 mm"})" : "{}").text(10, utc(first_move()));
        const std::int64_t id = item.row();
        audit.integer(1, 1).text(2, "CREATE").text(3, "equipment").integer(4, id)
            .text(5, json({{"barcode", it.barcode}, {"category_id", category_id}})).text(6, created)
            .text(7, "Equipment created: " + it.barcode).row();
        if (i % 4 == 0) accessory.integer(1, id).text(2, "Kılıf").text(3, utc(first_move())).row();
        if (i % 12 == 0) accessory.integer(1, id).text(2, "Yedek Şarjör").text(3, utc(first_move())).row();
    }

    // The moves in time order: round after round over the items, one item after the other, evenly
    // spread from the first day to the last.
    std::int64_t total = 0;
    int rounds = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
        total += items[i].moves;
        rounds = std::max(rounds, items[i].moves);
    }
    const std::int64_t span = (last_move() - first_move()).count();
    Insert move(db, "INSERT INTO transactions (equipment_id, personnel_id, type, timestamp, operator_user_id, note, "
                    "location) VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL)");
    std::vector<std::int64_t> holder(items.size(), 0);
    std::int64_t written = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (round >= items[i].moves) continue;
            const bool issue = round % 2 == 0;
            if (issue) {
                // The registered owner takes the item half the time; otherwise someone active.
                std::int64_t who = items[i].owner && random() % 2 ? items[i].owner : 0;
                while (!who || !people[std::size_t(who)].active) who = 1 + std::int64_t(pick(std::size_t(size.people)));
                holder[i] = who;
            }
            const std::int64_t who = holder[i];
            const auto at = utils::LocalDateTime::from_epoch_microseconds(
                first_move().epoch_microseconds() +
                static_cast<std::int64_t>(static_cast<long double>(span) * written / std::max<std::int64_t>(1, total - 1)));
            const std::int64_t op = 1 + written % 4;
            const std::string type = issue ? "CIKIS" : "GIRIS";
            const std::string stamp = at.to_storage_string().toStdString();
            move.integer(1, std::int64_t(i)).integer(2, who).text(3, type).text(4, stamp).integer(5, op);
            const std::int64_t id = move.row();
            const Person& p = people[std::size_t(who)];
            audit.integer(1, op).text(2, "CREATE").text(3, "transactions").integer(4, id)
                .text(5, json({{"type", type}, {"equipment_id", std::int64_t(i)}, {"equipment_barcode", items[i].barcode},
                               {"personnel_id", who}, {"personnel_name", p.full_name}}))
                .text(6, stamp)
                .text(7, issue ? "Equipment checkout: " + items[i].barcode + " -> " + p.full_name
                               : "Equipment check-in: " + items[i].barcode + " <- " + p.full_name)
                .row();
            ++written;
        }
    }
    exec(db, "COMMIT");
    exec(db, "PRAGMA journal_mode = WAL");
}

}  // namespace detail

// The file of `size`, made once (into a working name, renamed when whole).
inline QString cached_data(const DataSize& size) {
    const QString folder = qEnvironmentVariableIsEmpty("VARNOLEK_BENCH_DATA")
                               ? QDir::temp().filePath(QStringLiteral("varnolek-bench"))
                               : qEnvironmentVariable("VARNOLEK_BENCH_DATA");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("ten-years-%1-v3.db").arg(QLatin1String(size.name)));
    if (QFileInfo::exists(path)) return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    {
        db::DatabaseSession schema(db::create_db_engine(part));
        schema.create_all();
        schema.engine().close_all();
    }
    for (const char* companion : {"-wal", "-shm"}) QFile::remove(part + QLatin1String(companion));
    std::fprintf(stderr, "Building the %s data once: %s\n", size.name, path.toUtf8().constData());
    detail::fill(part, size);
    if (!QFile::rename(part, path)) throw std::runtime_error("cannot keep the data file");
    return path;
}

// A data folder of its own over a copy of the size's file, with the process clock on its last day.
struct TenYears {
    QTemporaryDir dir;
    AppConfig config{QStringLiteral("production"), dir.path()};
    std::unique_ptr<db::DatabaseSession> database;
    db::models::User admin;

    explicit TenYears(const DataSize& size) {
        static DataClock clock;
        utils::set_clock(&clock);
        const QString source = cached_data(size);
        QDir().mkpath(QFileInfo(config.db_path()).absolutePath());
        if (!QFile::copy(source, config.db_path())) throw std::runtime_error("cannot copy the data file");
        database = std::make_unique<db::DatabaseSession>(db::create_db_engine(config.db_path()));
        database->create_all();
        admin = *database->get_session([](db::Session& s) {
            return s.first<db::models::User>(QStringLiteral("WHERE username = ?"), QStringLiteral("admin"));
        });
    }
};

// One data folder per size for the whole run.
inline TenYears& ten_years(const DataSize& size) {
    static std::array<std::unique_ptr<TenYears>, SIZES.size()> made;
    for (std::size_t i = 0; i < SIZES.size(); ++i)
        if (SIZES[i].name == size.name) {
            if (!made[i]) made[i] = std::make_unique<TenYears>(size);
            return *made[i];
        }
    throw std::invalid_argument("unknown size");
}

}  // namespace varnolek::bench
