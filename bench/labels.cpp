// Label sheets for a large inventory: 5,000 items on the 70×35 mm layout ("24", 209 pages), and
// the label lists (spreadsheet, document) of 5,000 items.
#include "varnolek/services/label_service.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using varnolek::services::LabelItem;
using varnolek::services::LabelService;

// No two items are alike: the index goes into barcode, title and serial, so i = 42 gives
// VRN251200042 and T100042. Barcodes keep one length up to 100,000 items. The title's Turkish
// letters make the text drawing cover more than ASCII.
std::vector<LabelItem> inventory(int count) {
    std::vector<LabelItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        items.push_back({QStringLiteral("VRN2512%1").arg(i, 5, 10, QLatin1Char('0')),
                         QStringLiteral("Tabanca 9mm Yavuz-16 Şğİ #%1").arg(i), QStringLiteral("Silah"),
                         QStringLiteral("T%1").arg(100000 + i), true});
    }
    return items;
}

// Call it after the loop, when the iteration count is final. kIsRate divides the total by the
// measured time: 209 pages in 2 rounds over 4 s give 104.5 pages per second.
void report_pages(benchmark::State& state, qsizetype pages) {
    state.counters["pages"] = double(pages);
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The pages are drawn on the service's own pool; `single_thread` limits it to one thread.
void BM_GenerateSheet(benchmark::State& state, const QString& barcode_type, bool single_thread) {
    LabelService service;
    // Must come before the loop, so that every round runs with the same number of threads.
    if (single_thread) service.set_workers(1);
    const auto items = inventory(5000);
    qsizetype pages = 0;
    for (auto _ : state) {
        const auto sheets = service.generate_sheet(QStringLiteral("24"), items, barcode_type);
        pages = sheets.size();
        benchmark::DoNotOptimize(sheets.constData());
    }
    report_pages(state, pages);
}

void BM_GeneratePdf(benchmark::State& state, const QString& barcode_type) {
    const LabelService service;
    const auto items = inventory(5000);
    for (auto _ : state) benchmark::DoNotOptimize(service.generate_pdf(QStringLiteral("24"), items, barcode_type));
    // The page count is written out, not read from the PDF: 208 sheets of 24 take 4,992 items and
    // the last 8 need one more. Change it together with the item count or the layout.
    report_pages(state, 209);
}

// Ids start at 1 while the barcodes count from 0, so entry 1 carries VRN251200000.
std::vector<varnolek::services::LabelListEntry> list_entries(int count) {
    std::vector<varnolek::services::LabelListEntry> entries;
    entries.reserve(std::size_t(count));
    for (const LabelItem& item : inventory(count))
        entries.push_back({qint64(entries.size() + 1), item.barcode, item.title, item.subtitle, item.serial});
    return entries;
}

// The label list of 5,000 items written to a file, as the label dialog saves it.
void BM_LabelList(benchmark::State& state, bool spreadsheet, const QString& barcode_type) {
    const LabelService service;
    const auto entries = list_entries(5000);
    QTemporaryDir dir;
    const QString path = dir.filePath(spreadsheet ? QStringLiteral("liste.xlsx") : QStringLiteral("liste.docx"));
    for (auto _ : state) {
        if (spreadsheet)
            service.save_label_list_xlsx(entries, barcode_type, path);
        else
            service.save_label_list_docx(entries, barcode_type, path);
    }
    // Every round saves to the same path, so this is the size of the last file, in units of
    // 1,000,000 bytes.
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

// The process's peak resident memory since the last reset, in MB (Linux; 0 elsewhere).
double peak_rss_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // The value is in kB: "VmHWM: 204800 kB" gives 200. Files in /proc report a size of zero, so
    // read the content whole and do not loop on atEnd().
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Writing 5 to this file sets the peak back to the present resident size, not to zero. Where it
// cannot be opened nothing happens, and a later reading covers the whole life of the process.
void reset_peak_rss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The label dialog's preview of 500 items on the full-page layout "1": every sheet is drawn, and
// the first one is shown (decoded and scaled to the preview's width) as soon as it is ready.
void BM_LabelPreview500(benchmark::State& state) {
    const LabelService service;
    const auto items = inventory(500);
    double first_page_s = 0;
    double peak_mb = 0;
    for (auto _ : state) {
        reset_peak_rss();
        QElapsedTimer clock;
        clock.start();
        // Atomic, so whichever thread runs the callback can set it.
        std::atomic<qint64> first_ns{-1};
        varnolek::services::SpooledPages pages;
        service.render_pages(QStringLiteral("1"), items, QStringLiteral("code128"), 1,
                             [&](qsizetype index, const QByteArray& png) {
                                 // append takes no index, so pages are kept in the order of the
                                 // calls, while the first sheet is recognised by its index.
                                 pages.append(png);
                                 if (index == 0) {
                                     QImage shown;
                                     shown.loadFromData(png, "PNG");
                                     benchmark::DoNotOptimize(shown.scaledToWidth(800, Qt::SmoothTransformation));
                                     // Taken after storing, decoding and scaling, so the figure
                                     // includes all three.
                                     first_ns = clock.nsecsElapsed();
                                 }
                             });
        benchmark::DoNotOptimize(pages.size());
        first_page_s = double(first_ns) / 1e9;
        // The peak is the highest of all rounds, while first_page_s keeps the last round's value.
        // It is read while `pages` still exists.
        peak_mb = std::max(peak_mb, peak_rss_mb());
    }
    state.counters["first_page_s"] = first_page_s;
    state.counters["peak_MB"] = peak_mb;
}

void BM_LabelListXlsx5000(benchmark::State& state) { BM_LabelList(state, true, QStringLiteral("code128")); }
void BM_LabelListDocx5000(benchmark::State& state) { BM_LabelList(state, false, QStringLiteral("code128")); }

}  // namespace

// Benchmarks run in the order of registration by default. Coming first, the preview's peak is not
// raised by memory the larger runs leave behind. Real time is used because the sheets are drawn on
// other threads, whose work the default CPU time of the main thread would miss.
BENCHMARK(BM_LabelPreview500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LabelListXlsx5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LabelListDocx5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_LabelList, xlsx_qrcode, true, QStringLiteral("qrcode"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_LabelList, docx_qrcode, false, QStringLiteral("qrcode"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_GenerateSheet, code128, QStringLiteral("code128"), false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_GenerateSheet, qrcode, QStringLiteral("qrcode"), false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_GeneratePdf, code128, QStringLiteral("code128"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// The same work as the code128 case above on one thread; the ratio of the two shows what the pool
// gains.
BENCHMARK_CAPTURE(BM_GenerateSheet, code128_single_thread, QStringLiteral("code128"), true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // Has to be set before the application object is built, which is when Qt picks its platform. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // label text needs the font database
    // Qt has already taken its own options out of argc and argv; this call takes the benchmark
    // flags from the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
