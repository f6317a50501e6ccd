// The label saves at ten years (bench/ten_years.h, 80,000 items): Envanter's "Toplu Etiket Bas" for
// every item, then "PDF Kaydet", "PNG Kaydet", "Excel Kaydet" and "Word Kaydet" clicked in the
// dialog, each in a process of its own (this program started again with --job=…), so that its
// "peak_MB", the process's maximum resident set, is the job's alone. Beside the time of the save,
// "longest_gap_ms" is the longest time the GUI thread gave no turn to a 5 ms timer meanwhile: how
// long the window stood frozen. "preview_peak_MB" is the peak once the dialog's preview is drawn,
// before the save, and "dialog_MB" what the process holds then; the file written is read back
// ("pages", "entries", "zip_ok").
//
// Run one at a time: bench_ten_years_labels --benchmark_filter=BM_LabelSave/pdf
#include "bench/gui_watch.h"
#include "bench/program_window.h"
#include "bench/ten_years.h"
#include "bench/widgets.h"
#include "varnolek/app.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/prompts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace varnolek;

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void figure(const char* name, double value) { std::printf("figure %s %.3f\n", name, value); }

// The resident set now, in MB.
double resident_mb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : -1;
}


struct Format {
    const char* name;
    const char* button;
    const char* file;
};

const Format FORMATS[] = {
    {"pdf", "_save_pdf_btn", "etiketler.pdf"},
    {"png", "_save_png_btn", "etiketler_sayfa1.png"},
    {"xlsx", "_save_excel_btn", "etiketler.xlsx"},
    {"docx", "_save_docx_btn", "etiketler.docx"},
};

QString program_output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(600000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// How the saved file reads back: its pages (PDF) or its parts, and whether unzip finds it whole.
void read_back(const Format& format, const QString& path) {
    figure("file_MB", double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    const QString name = QString::fromLatin1(format.name);
    if (name == QLatin1String("pdf")) {
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(program_output(QStringLiteral("pdfinfo"), {path}));
        figure("pages", pages.hasMatch() ? pages.captured(1).toDouble() : -1);
    } else if (name == QLatin1String("xlsx") || name == QLatin1String("docx")) {
        const QString count = program_output(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))"), path});
        figure("entries", count.trimmed().toDouble());
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path});
        unzip.waitForFinished(600000);
        figure("zip_ok", unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0 ? 1 : 0);
    }
}

// The job of one process: the dialog over every item, its preview drawn, then the save.
int run_job(const Format& format) {
    bench::application_on(QSize(1366, 768));
    QApplication::setFont(app::_program_font());
    qApp->setStyleSheet(app::_load_stylesheet());
    figure("start_MB", resident_mb());
    bench::TenYears& data = bench::ten_years(bench::SIZE_L);
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QString::fromLatin1(format.file));
    int rc = 0;
    {
        std::vector<services::EquipmentRow> rows;
        data.database->get_session([&](db::Session& s) {
            services::EquipmentService(s, data.admin).visit_rows(std::nullopt, std::nullopt, std::nullopt,
                                                                 [&](services::EquipmentRow&& row) { rows.push_back(std::move(row)); });
        });
        figure("items", double(rows.size()));
        figure("rows_read_MB", resident_mb());
        QElapsedTimer preview;
        preview.start();
        ui::dialogs::LabelPrintDialog dialog(std::move(rows));
        dialog.show();
        dialog.wait_for_preview();
        figure("preview_ms", double(preview.elapsed()));
        figure("preview_peak_MB", peak_mb());
        figure("dialog_MB", resident_mb());

        bench::SaveAnswers answers(path);
        auto* button = bench::member<QPushButton>(&dialog, QString::fromLatin1(format.button));
        const bench::Watched w = bench::watch([&] { button->click(); });
        figure("save_ms", w.elapsed_ms);
        figure("longest_gap_ms", w.longest_gap_ms);
        figure("peak_MB", peak_mb());
        if (!answers.saved) {
            std::fprintf(stderr, "not saved: %s\n", answers.refusal.toUtf8().constData());
            rc = 1;
        } else {
            read_back(format, path);
        }
    }
    data.database->engine().close_all();
    data.dir.remove();
    out.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);  // Qt's static objects would go after the application object
}

// The benchmark: the job in a fresh process, its figures as counters.
void BM_LabelSave(benchmark::State& state, const Format& format) {
    for (auto _ : state) {
        QProcess job;
        job.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        job.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--job=") + QString::fromLatin1(format.name)});
        job.waitForFinished(-1);
        std::map<std::string, double> figures;
        for (const QString& line : QString::fromUtf8(job.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3 && parts[0] == QLatin1String("figure")) figures[parts[1].toStdString()] = parts[2].toDouble();
        }
        if (job.exitCode() != 0 || !figures.count("save_ms")) {
            state.SkipWithError("the save failed");
            break;
        }
        state.SetIterationTime(figures["save_ms"] / 1000.0);
        for (const auto& [name, value] : figures)
            if (name != "save_ms") state.counters[name] = value;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--job=", 0) == 0) {
            for (const Format& format : FORMATS)
                if (arg.substr(6) == format.name) return run_job(format);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    for (const Format& format : FORMATS)
        benchmark::RegisterBenchmark((std::string("BM_LabelSave/") + format.name + "/L").c_str(),
                                     [&format](benchmark::State& s) { BM_LabelSave(s, format); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
