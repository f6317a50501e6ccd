// A backup of a 100 MB database beside a plain single-thread deflate of the same file at the same
// level and pigz on every core at that level, with the sizes of each; and the digest of that file.
// Run together, the backup's time is judged against pigz's and its database member's size against
// the single-stream one, both of the same run.
#include "varnolek/config.h"
#include "varnolek/core/backup.h"
#include "varnolek/core/parallel_deflate.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace varnolek;

constexpr qint64 TARGET_BYTES = 100LL * 1024 * 1024;

// Rows of words drawn from a small vocabulary with numbers among them: text that compresses
// about as well as a real inventory's records do.
struct Data {
    QTemporaryDir dir;
    QString db_path = dir.filePath(QStringLiteral("varnolek.db"));

    Data() {
        SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("CREATE TABLE audit_log (id INTEGER PRIMARY KEY, details TEXT)");
        static const char* words[] = {"tüfek", "tabanca", "şarjör", "dürbün", "kılıf", "teslim", "iade",
                                      "depo",  "birim",   "sicil",  "aktif",  "arızalı", "kayıp", "hurda"};
        std::mt19937 random(7);
        std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
        std::uniform_int_distribution<int> number(0, 999999);
        while (QFileInfo(db_path).size() < TARGET_BYTES) {
            SQLite::Transaction t(db);
            SQLite::Statement insert(db, "INSERT INTO audit_log (details) VALUES (?)");
            for (int i = 0; i < 20000; ++i) {
                std::string text;
                while (text.size() < 400) {
                    text += words[word(random)];
                    text += ' ';
                    text += std::to_string(number(random));
                    text += ' ';
                }
                insert.bind(1, text);
                insert.exec();
                insert.reset();
            }
            t.commit();
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
    }
};

Data& data() {
    static Data d;
    return d;
}

constexpr double MB = 1024.0 * 1024.0;

// The compressed size of the member "varnolek.db" of an archive.
double member_MB(const QString& archive) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!za) return 0;
    zip_stat_t st;
    zip_stat_init(&st);
    const double size = zip_stat(za, "varnolek.db", 0, &st) == 0 ? double(st.comp_size) / MB : 0;
    zip_discard(za);
    return size;
}

void BM_CreateBackup(benchmark::State& state) {
    auto& d = data();
    const AppConfig config(QStringLiteral("production"), d.dir.path());
    core::BackupService service(config);
    qint64 archive_size = 0;
    double member_size = 0;
    for (auto _ : state) {
        const QString path = service.create_backup(QStringLiteral("ölçüm"));
        state.PauseTiming();
        archive_size = QFileInfo(path).size();
        member_size = member_MB(path);
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["db_MB"] = double(QFileInfo(d.db_path).size()) / MB;
    state.counters["zip_MB"] = double(archive_size) / MB;
    state.counters["member_MB"] = member_size;
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_PlainDeflate(benchmark::State& state) {
    auto& d = data();
    const QByteArray target = QFile::encodeName(d.dir.filePath(QStringLiteral("plain.zip")));
    const QByteArray source = QFile::encodeName(d.db_path);
    qint64 archive_size = 0;
    double member_size = 0;
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(target.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_source_t* src = zip_source_file(za, source.constData(), 0, -1);
        const zip_int64_t index = zip_file_add(za, "varnolek.db", src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(core::DEFAULT_DEFLATE_LEVEL));
        if (zip_close(za) != 0) state.SkipWithError(zip_strerror(za));
        state.PauseTiming();
        archive_size = QFileInfo(QFile::decodeName(target)).size();
        member_size = member_MB(QFile::decodeName(target));
        std::remove(target.constData());
        state.ResumeTiming();
    }
    state.counters["zip_MB"] = double(archive_size) / MB;
    state.counters["member_MB"] = member_size;
}
BENCHMARK(BM_PlainDeflate)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// pigz at the same level with one thread per core, on the same file; the time includes starting
// the program. Its CPU time is in its own process, not counted here.
void BM_PigzDeflate(benchmark::State& state) {
    auto& d = data();
    const QString pigz = QStandardPaths::findExecutable(QStringLiteral("pigz"));
    if (pigz.isEmpty()) {
        state.SkipWithError("pigz is not installed: no comparison (scripts/install-deps installs it)");
        return;
    }
    const QString target = d.dir.filePath(QStringLiteral("plain.gz"));
    const QStringList args = {QStringLiteral("-%1").arg(core::DEFAULT_DEFLATE_LEVEL), QStringLiteral("-p"),
                              QString::number(std::max(1u, std::thread::hardware_concurrency())), QStringLiteral("-c"),
                              d.db_path};
    qint64 size = 0;
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(target);
        p.start(pigz, args);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("pigz failed");
            return;
        }
        state.PauseTiming();
        size = QFileInfo(target).size();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["gz_MB"] = double(size) / MB;
    state.counters["threads"] = double(std::max(1u, std::thread::hardware_concurrency()));
}
BENCHMARK(BM_PigzDeflate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The SHA-256 of the database file as the backup takes it for the manifest.
void BM_SnapshotDigest(benchmark::State& state) {
    auto& d = data();
    const qint64 size = QFileInfo(d.db_path).size();
    for (auto _ : state) benchmark::DoNotOptimize(core::BackupService::_calculate_hash(d.db_path));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
}
BENCHMARK(BM_SnapshotDigest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
