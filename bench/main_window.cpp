// What the user waits for after the password: the main window built with all its pages and shown,
// over a database of about 40 MB (20,000 items, 5,000 persons, 120,000 transactions and their audit
// entries), with 30 archives of that database in the backups folder and with none; beside it, the
// listing of those 30 archives, one after the other and as the settings page's worker reads them
// once the backup tab is shown.
#include "bench/widgets.h"
#include "varnolek/config.h"
#include "varnolek/core/backup.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/backup_worker.h"

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using namespace varnolek;
using namespace varnolek::db::models;

constexpr int ITEMS = 20000;
constexpr int PERSONNEL = 5000;
constexpr int MOVES_PER_ITEM = 6;
constexpr int ARCHIVES = 30;

struct Armoury {
    QTemporaryDir dir;
    AppConfig config{QStringLiteral("production"), dir.path()};
    std::unique_ptr<db::DatabaseSession> database;
    User admin;

    Armoury() {
        database = std::make_unique<db::DatabaseSession>(db::create_db_engine(config.db_path()));
        database->create_all();
        database->get_session([&](db::Session& s) {
            admin.username = QStringLiteral("admin");
            admin.password_hash = QStringLiteral("-");
            admin.full_name = QStringLiteral("Depo Sorumlusu");
            admin.role = QString::fromLatin1(UserRole::ADMIN);
            s.add(admin);
            seed(s.db());
        });
        database->engine().close_all();  // the write-ahead log goes into the file
        database->engine().reopen();
    }

    // One window built and dropped first, so that every measured one finds the connections and the
    // file cache as a running program does.
    void warm_up() {
        ui::MainWindow window(config, *database, admin);
        window.close_without_confirmation();
    }

    // The rows made by SQLite itself, in the stored forms the program writes.
    static void seed(SQLite::Database& db) {
        const std::string items = std::to_string(ITEMS);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                "INSERT INTO equipment_categories (name, dynamic_schema, created_at, updated_at) "
                "SELECT 'Kategori ' || i, '{\"fields\": []}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM n");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(PERSONNEL) +
                ") INSERT INTO personnel (sicil_no, ad, soyad, rutbe, birim, dynamic_fields, is_active, created_at, "
                "updated_at) SELECT printf('S%06d', i), 'Ad ' || (i % 97), 'Soyadı ' || (i % 389), 'Çavuş', "
                "'Bölük ' || (i % 40), '{}', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM n");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + items +
                ") INSERT INTO equipment (barcode, category_id, seri_no, marka, model, durum, konum, dynamic_fields, "
                "created_at, updated_at) SELECT printf('VRN%08d', i), 1 + i % 12, 'SN-' || i, 'Marka ' || (i % 30), 'M', "
                "'aktif', 'Raf ' || (i % 100), '{\"kalibre\": \"9mm\"}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM n");
        // Issues and returns in turn, each item with one holder, two seconds apart across the depot.
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(ITEMS * MOVES_PER_ITEM) +
                ") INSERT INTO transactions (equipment_id, personnel_id, type, timestamp, operator_user_id) "
                "SELECT 1 + (i - 1) % " + items + ", 1 + ((i - 1) % " + items + ") * 7 % " + std::to_string(PERSONNEL) +
                ", CASE WHEN ((i - 1) / " + items + ") % 2 = 0 THEN 'CIKIS' ELSE 'GIRIS' END, "
                "datetime('2016-01-01 08:00:00', '+' || (i * 2) || ' seconds') || '.000000', 1 FROM n");
        // Every issue and return leaves its audit entry, as the desk writes it.
        db.exec("INSERT INTO audit_log (user_id, action, table_name, record_id, new_value, timestamp, details) "
                "SELECT 1, CASE type WHEN 'CIKIS' THEN 'ISSUE' ELSE 'RETURN' END, 'transactions', id, "
                "json_object('equipment_id', equipment_id, 'personnel_id', personnel_id, 'type', type), timestamp, "
                "printf('Ekipman VRN%08d personel S%06d işlemi', equipment_id, personnel_id) FROM transactions");
    }
};

Armoury& armoury() {
    static Armoury a;
    return a;
}

// The backups folder holds `count` archives of the armoury's database (one made, the rest copies).
void fill_backups(int count) {
    Armoury& a = armoury();
    core::BackupService service(a.config);
    const QDir backups(service.get_backup_dir());
    for (const QString& name : backups.entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files))
        QFile::remove(backups.filePath(name));
    if (count == 0) return;
    const QString made = service.create_backup(QStringLiteral("Otomatik kapanış yedeği"));
    for (int i = 1; i < count; ++i)
        QFile::copy(made, backups.filePath(QStringLiteral("varnolek_backup_20250101_%1.zip").arg(i, 6, 10, QLatin1Char('0'))));
}

// From the signed-in user to the window on the screen: every page built and loaded, shown
// maximised, its first events processed.
void BM_MainWindowAfterSignIn(benchmark::State& state) {
    bench::application();
    Armoury& a = armoury();
    fill_backups(int(state.range(0)));
    a.warm_up();
    for (auto _ : state) {
        ui::MainWindow window(a.config, *a.database, a.admin);
        window.showMaximized();
        QApplication::processEvents();
        state.PauseTiming();
        window.close_without_confirmation();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["archives"] = double(state.range(0));
    state.counters["db_MB"] = double(QFileInfo(a.config.db_path()).size()) / (1024 * 1024);
}
BENCHMARK(BM_MainWindowAfterSignIn)->Arg(ARCHIVES)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The settings page's listing of the 30 archives, each read and checked in full, as its worker does
// it the first time (a new service remembers no verdict).
void BM_ListThirtyArchives(benchmark::State& state) {
    fill_backups(ARCHIVES);
    for (auto _ : state) {
        core::BackupService service(armoury().config);
        auto entries = service.list_backups();
        benchmark::DoNotOptimize(entries.data());
        if (entries.size() != std::size_t(ARCHIVES) || !entries.front().is_valid) state.SkipWithError("archives not valid");
    }
}
BENCHMARK(BM_ListThirtyArchives)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same 30 archives as the settings page's list worker reads them: side by side, handed over
// newest first. "first_row_ms" is when the newest archive's row can appear.
void BM_BackupListWorker(benchmark::State& state) {
    bench::application();
    fill_backups(ARCHIVES);
    double first_row_ms = 0;
    for (auto _ : state) {
        core::BackupService service(armoury().config);
        ui::pages::BackupListWorker worker(service);
        int rows = 0;
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(&worker, &ui::pages::BackupListWorker::listed, &worker,
                         [&](const core::BackupInfo&, int, int) {
                             if (++rows == 1)
                                 first_row_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                         },
                         Qt::DirectConnection);
        worker.start();
        worker.wait();
        if (rows != ARCHIVES) state.SkipWithError("not every archive was listed");
    }
    state.counters["first_row_ms"] = first_row_ms;
}
BENCHMARK(BM_BackupListWorker)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
