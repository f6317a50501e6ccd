// Ten years of data (bench/ten_years.h) written out and checked: every export of the reports page
// through its buttons, in the real main window after every page has been opened; the PDF of a
// transaction report of n rows there (what the PDF row limit is measured by); and the backup list
// over four archives of the ten-years database with the check of one.
//
// Each job runs in a process of its own (this program started again with --job=…), so that its
// "peak_MB", the process's maximum resident set as /usr/bin/time reads it, is the job's alone.
// Beside the time, "longest_gap_ms" is the longest time the GUI thread gave no turn to a 5 ms
// timer meanwhile: how long the window stood frozen. "window_MB" is what the window held before the
// report was generated, "window_sqlite_MB" the part of it SQLite had allocated.
#include "bench/gui_watch.h"
#include "bench/program_window.h"
#include "bench/ten_years.h"
#include "bench/widgets.h"
#include "varnolek/app.h"
#include "varnolek/core/backup.h"
#include "varnolek/services/report_service.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/backup_worker.h"
#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/pages/report_page.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/prompts.h"

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zip.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnolek;
using bench::Clock;
using bench::member;
using bench::ms_between;
using bench::watch;
using bench::Watched;

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// What a job hands back to the benchmark that started it: one "figure <name> <value>" line each.
void figure(const char* name, double value) { std::printf("figure %s %.3f\n", name, value); }

QCoreApplication& core_application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QTemporaryDir& out_dir() {
    static QTemporaryDir dir;
    return dir;
}
QString out_folder() { return out_dir().path(); }

// The ten-years data folder of this process, made on first use.
bench::TenYears* data_folder = nullptr;
bench::TenYears& ten_years() {
    data_folder = &bench::ten_years(bench::SIZE_L);
    return *data_folder;
}

// A job's process ends without its static objects' destructors (Qt's would run after the
// application object is gone), so that the folders it made are removed here.
[[noreturn]] void end_job(int rc) {
    if (data_folder) {
        data_folder->database->engine().close_all();
        data_folder->dir.remove();
    }
    out_dir().remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}

// ---- the jobs, each in a process of its own ----------------------------------------------------


struct ReportKind {
    const char* name;
    int tab;
    const char* prefix;
};
constexpr ReportKind REPORTS[] = {
    {"holdings", 0, "_personnel"}, {"status", 1, "_equip"}, {"transactions", 2, "_trans"}, {"summary", 3, "_summary"}};

// The rows of every worksheet of an XLSX file: its "<row " tags, read a chunk at a time.
std::vector<std::int64_t> sheet_rows(const QString& path) {
    std::vector<std::int64_t> rows;
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za) return rows;
    for (int sheet = 1;; ++sheet) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
        zip_file_t* f = zip_fopen(za, name.c_str(), 0);
        if (!f) break;
        std::int64_t count = 0;
        std::string carry;
        std::vector<char> buffer(1 << 20);
        for (zip_int64_t n; (n = zip_fread(f, buffer.data(), buffer.size())) > 0;) {
            std::string chunk = carry + std::string(buffer.data(), std::size_t(n));
            for (std::size_t at = chunk.find("<row "); at != std::string::npos; at = chunk.find("<row ", at + 1)) ++count;
            carry = chunk.size() >= 4 ? chunk.substr(chunk.size() - 4) : chunk;
        }
        zip_fclose(f);
        rows.push_back(count);
    }
    zip_close(za);
    return rows;
}

// What the process holds now: its resident set, and what SQLite has allocated (page caches mostly).
double resident_mb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}
double sqlite_mb() { return double(sqlite3_memory_used()) / (1024.0 * 1024.0); }

// The main window after a user's morning: every page opened and read (the lists, the desk's
// counters, the reports page's cards), then "Raporlar" shown, as it stands when an export starts.
ui::pages::ReportPage& window_on_reports(ui::MainWindow& window) {
    bench::open_every_page(window);
    window.findChild<ui::pages::TransactionPage*>()->wait_for_counters();
    auto& page = *window.findChild<ui::pages::ReportPage*>();
    window._navigate_to(QStringLiteral("reports"));
    page.wait_for_figures();
    QApplication::processEvents();
    return page;
}

// One export of the reports page at ten years, in the real main window: the tab's report generated
// (the transaction report over all ten years, or over the last `days` days with no PDF row limit),
// then its button clicked and the save dialog answered.
int export_job(const QString& kind_name, const QString& format, int days) {
    const ReportKind* kind = nullptr;
    for (const ReportKind& k : REPORTS)
        if (kind_name == QLatin1String(k.name)) kind = &k;
    if (!kind) return 2;
    bench::application_on(QSize(1366, 768));
    QApplication::setFont(app::_program_font());
    qApp->setStyleSheet(app::_load_stylesheet());
    const QString path = QDir(out_folder()).filePath(kind_name + (format == QLatin1String("excel") ? ".xlsx" : ".pdf"));
    bench::SaveAnswers answers(path);
    auto& data = ten_years();
    ui::MainWindow window(data.config, *data.database, data.admin);
    ui::pages::ReportPage& page = window_on_reports(window);
    figure("window_MB", resident_mb());
    figure("window_sqlite_MB", sqlite_mb());
    member<QTabWidget>(&page, QStringLiteral("_tabs"))->setCurrentIndex(kind->tab);
    if (kind->tab == 2) {
        const QDate last = bench::last_move().date();
        member<QDateEdit>(&page, QStringLiteral("_trans_start_date"))
            ->setDate(days > 0 ? last.addDays(1 - days) : bench::first_move().date());
        member<QDateEdit>(&page, QStringLiteral("_trans_end_date"))->setDate(last);
        if (days > 0) {
            page.set_pdf_row_limit(std::numeric_limits<std::size_t>::max());
            figure("rows", double(data.database->get_session([&](db::Session& s) {
                SQLite::Statement q(s.db(), "SELECT COUNT(*) FROM transactions WHERE timestamp >= ?");
                q.bind(1, utils::LocalDateTime(last.addDays(1 - days), QTime(0, 0)).to_storage_string().toStdString());
                q.executeStep();
                const std::int64_t rows = q.getColumn(0).getInt64();
                // What the count read is the benchmark's, not the window's.
                sqlite3_db_release_memory(s.db().getHandle());
                return rows;
            })));
        }
    }
    QApplication::processEvents();
    const QString prefix = QString::fromLatin1(kind->prefix);
    auto* generate = member<QPushButton>(&page, prefix + "_generate_btn");
    const Watched generated = watch([&] {
        generate->click();
        page.wait_for_figures();
    });
    figure("generate_ms", generated.elapsed_ms);
    figure("generated_peak_MB", peak_mb());
    figure("generated_MB", resident_mb());
    figure("generated_sqlite_MB", sqlite_mb());
    auto* button = member<QPushButton>(&page, prefix + (format == QLatin1String("excel") ? "_excel_btn" : "_pdf_btn"));
    if (!button->isEnabled()) return 3;
    const Watched exported = watch([&] { button->click(); });
    figure("time_ms", exported.elapsed_ms);
    figure("longest_gap_ms", exported.longest_gap_ms);
    figure("peak_MB", peak_mb());
    figure("sqlite_peak_MB", double(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0));
    figure("saved", answers.saved ? 1 : 0);
    figure("refused_before_dialog", !answers.refusal.isEmpty() && !answers.asked_for_file ? 1 : 0);
    if (!answers.refusal.isEmpty()) std::fprintf(stderr, "box: %s\n", answers.refusal.toUtf8().constData());
    figure("file_MB", double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    if (answers.saved && format == QLatin1String("excel") && kind->tab != 3) {
        const std::vector<std::int64_t> rows = sheet_rows(path);
        std::int64_t total = 0;
        for (const std::int64_t r : rows) total += r;
        figure("sheets", double(rows.size()));
        figure("first_sheet_rows", rows.empty() ? 0 : double(rows.front()));
        figure("data_rows", double(total) - double(rows.size()));  // each sheet has its header
    }
    return 0;
}

// A data folder whose backups folder holds four archives of the ten-years database, made once
// (one backup, copied under three more names) and kept beside the data for later runs.
QString archives_folder() {
    return QFileInfo(bench::cached_data(bench::SIZE_L)).absolutePath() + QStringLiteral("/ten-years-L-v3-archives");
}

int prepare_archives_job() {
    core_application();
    const QString backups = archives_folder() + QStringLiteral("/backups");
    if (QDir(backups).entryList({QStringLiteral("varnolek_backup_*.zip")}, QDir::Files).size() >= 4) return 0;
    auto& data = ten_years();
    const auto start = Clock::now();
    const QString made = core::BackupService(data.config).create_backup(QStringLiteral("ölçüm"));
    figure("backup_ms", ms_between(start, Clock::now()));
    QDir().mkpath(backups + QStringLiteral(".part"));
    for (int i = 0; i < 4; ++i)
        if (!QFile::copy(made, QStringLiteral("%1.part/varnolek_backup_20260115_1601%2.zip").arg(backups).arg(i, 2, 10, QLatin1Char('0'))))
            return 4;
    QDir(backups).removeRecursively();
    return QDir().rename(backups + QStringLiteral(".part"), backups) ? 0 : 4;
}

// The settings page's list of the four archives, as its worker reads them.
int backup_list_job() {
    core_application();
    core::BackupService service(AppConfig(QStringLiteral("production"), archives_folder()));
    ui::pages::BackupListWorker worker(service);
    int valid = 0, listed = 0;
    QObject::connect(&worker, &ui::pages::BackupListWorker::listed, &worker,
                     [&](const core::BackupInfo& backup, int, int) {
                         ++listed;
                         valid += backup.is_valid ? 1 : 0;
                         if (!backup.is_valid) std::fprintf(stderr, "invalid: %s\n", backup.error.toUtf8().constData());
                     },
                     Qt::DirectConnection);
    const auto start = Clock::now();
    worker.start();
    worker.wait();
    figure("time_ms", ms_between(start, Clock::now()));
    figure("archives", listed);
    figure("valid", valid);
    figure("peak_MB", peak_mb());
    return 0;
}

// One archive checked, as after a backup and before a restore.
int backup_check_job() {
    core_application();
    core::BackupService service(AppConfig(QStringLiteral("production"), archives_folder()));
    const QStringList archives = service.archives_newest_first();
    if (archives.isEmpty()) return 5;
    const auto start = Clock::now();
    const core::BackupInfo info = service.verify_backup(archives.first());
    figure("time_ms", ms_between(start, Clock::now()));
    figure("valid", info.is_valid ? 1 : 0);
    figure("peak_MB", peak_mb());
    return 0;
}

int run_job(const QStringList& job) {
    if (job.value(0) == QLatin1String("export")) return export_job(job.value(1), job.value(2), job.value(3).toInt());
    if (job.value(0) == QLatin1String("prepare_archives")) return prepare_archives_job();
    if (job.value(0) == QLatin1String("backup_list")) return backup_list_job();
    if (job.value(0) == QLatin1String("backup_check")) return backup_check_job();
    return 2;
}

// ---- the benchmarks, each starting its job ----------------------------------------------------

QString self_path;

// Runs `job` in a process of its own and returns its figures, or no value after a failure.
std::optional<std::map<std::string, double>> run_in_own_process(const QString& job, benchmark::State& state) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(self_path, {QStringLiteral("--job=") + job});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        const QString why = QStringLiteral("job %1 failed (%2): %3")
                                .arg(job)
                                .arg(child.exitCode())
                                .arg(QString::fromUtf8(child.readAllStandardError()).right(400));
        state.SkipWithError(why.toUtf8().constData());
        return std::nullopt;
    }
    std::map<std::string, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "figure") figures[parts[1].toStdString()] = parts[2].toDouble();
    }
    const QByteArray notes = child.readAllStandardError().trimmed();
    if (!notes.isEmpty()) std::fprintf(stderr, "%s: %s\n", job.toUtf8().constData(), notes.constData());
    return figures;
}

void measure(benchmark::State& state, const QString& job) {
    for (auto _ : state) {
        const auto figures = run_in_own_process(job, state);
        if (!figures) break;
        for (const auto& [name, value] : *figures)
            if (name != "time_ms") state.counters[name] = value;
        state.SetIterationTime(figures->count("time_ms") ? figures->at("time_ms") / 1000.0 : 0.0);
    }
}

// `before`, when given, runs first in a process of its own, unmeasured (what the job needs made once).
void add(const std::string& name, const QString& job, const QString& before = {}) {
    benchmark::RegisterBenchmark(name.c_str(), [job, before](benchmark::State& s) {
        if (!before.isEmpty() && !run_in_own_process(before, s)) return;
        measure(s, job);
    })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(1);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--job="))) end_job(run_job(arg.mid(6).split(QLatin1Char(':'))));
    }
    core_application();
    self_path = QCoreApplication::applicationFilePath();

    for (const ReportKind& kind : REPORTS)
        for (const char* format : {"excel", "pdf"})
            add(std::string("BM_Export/") + kind.name + "/" + format + "/L",
                QStringLiteral("export:%1:%2").arg(QLatin1String(kind.name), QLatin1String(format)));
    // The transaction report's PDF over the last half year, year, … three years, with no row limit:
    // what the limit is measured by (two years hold about 400,000 rows; 737 days about 405,000).
    for (const int days : {183, 365, 548, 731, 737, 822, 913, 1096})
        add("BM_PdfDays/" + std::to_string(days) + "/L", QStringLiteral("export:transactions:pdf:%1").arg(days));
    add("BM_BackupList/4/L", QStringLiteral("backup_list"), QStringLiteral("prepare_archives"));
    add("BM_BackupCheck/L", QStringLiteral("backup_check"), QStringLiteral("prepare_archives"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
