// Cost of one log record: written to the day file and the console, and filtered out by the level.
#include "varnolek/utils/logger.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The console sink writes every record to standard error; the figures are for the writing, not
// for a terminal drawing it.
const bool console_silenced = [] {
#ifdef _WIN32
    return std::freopen("NUL", "w", stderr) != nullptr;
#else
    return std::freopen("/dev/null", "w", stderr) != nullptr;
#endif
}();

void BM_RecordToBothSinks(benchmark::State& state) {
    QTemporaryDir dir;
    varnolek::utils::setup_logger(dir.path(), QStringLiteral("DEBUG"));
    const QString message = QStringLiteral("Backup created: varnolek_backup_20240305_140709.zip (1.2 MB)");
    for (auto _ : state) LOG_INFO(message);
    varnolek::utils::reset_logger();
}
BENCHMARK(BM_RecordToBothSinks);

void BM_RecordBelowLevel(benchmark::State& state) {
    QTemporaryDir dir;
    varnolek::utils::setup_logger(dir.path(), QStringLiteral("WARNING"));
    const QString message = QStringLiteral("Loaded 120 rows");
    for (auto _ : state) LOG_DEBUG(message);
    varnolek::utils::reset_logger();
}
BENCHMARK(BM_RecordBelowLevel);

}  // namespace

BENCHMARK_MAIN();
