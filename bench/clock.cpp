// Formatting of stored times, the most frequent text conversion of the data layer.
#include "varnolek/utils/clock.h"

#include <benchmark/benchmark.h>

static void BM_StorageString(benchmark::State& state) {
    const auto t = varnolek::utils::LocalDateTime(2024, 5, 6, 7, 8, 9, 123456);
    for (auto _ : state) benchmark::DoNotOptimize(t.to_storage_string());
}
BENCHMARK(BM_StorageString);

static void BM_Parse(benchmark::State& state) {
    const QString text = QStringLiteral("2024-05-06 07:08:09.123456");
    for (auto _ : state) benchmark::DoNotOptimize(varnolek::utils::LocalDateTime::parse(text));
}
BENCHMARK(BM_Parse);

BENCHMARK_MAIN();
