// A backup of a 100 MB database beside a plain single-thread deflate of the same file at the same
// level, with the size of each archive.
#include "varnolek/config.h"
#include "varnolek/core/backup.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <string>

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

void BM_CreateBackup(benchmark::State& state) {
    auto& d = data();
    const AppConfig config(QStringLiteral("production"), d.dir.path());
    core::BackupService service(config);
    qint64 archive_size = 0;
    for (auto _ : state) {
        const QString path = service.create_backup(QStringLiteral("ölçüm"));
        state.PauseTiming();
        archive_size = QFileInfo(path).size();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["db_MB"] = double(QFileInfo(d.db_path).size()) / (1024 * 1024);
    state.counters["zip_MB"] = double(archive_size) / (1024 * 1024);
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_PlainDeflate(benchmark::State& state) {
    auto& d = data();
    const QByteArray target = QFile::encodeName(d.dir.filePath(QStringLiteral("plain.zip")));
    const QByteArray source = QFile::encodeName(d.db_path);
    qint64 archive_size = 0;
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(target.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_source_t* src = zip_source_file(za, source.constData(), 0, -1);
        const zip_int64_t index = zip_file_add(za, "varnolek.db", src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        if (zip_close(za) != 0) state.SkipWithError(zip_strerror(za));
        state.PauseTiming();
        archive_size = QFileInfo(QFile::decodeName(target)).size();
        std::remove(target.constData());
        state.ResumeTiming();
    }
    state.counters["zip_MB"] = double(archive_size) / (1024 * 1024);
}
BENCHMARK(BM_PlainDeflate)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
