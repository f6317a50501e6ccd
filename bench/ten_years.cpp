// Ten years of data in the real screens (bench/ten_years.h): what the user waits for after the
// password, at the desk's batch, on the reports page and in the inventory list, each beside one
// plain pass over the transactions in the same run; and one working day in one process, whose peak
// memory is read from outside (run it alone: --benchmark_filter=BM_WorkingDay/L).
//
// Every figure is a time the user sees: from the click to the screen showing the result. Beside it,
// "longest_gap_ms" is the longest time the GUI thread gave no turn to a 5 ms timer meanwhile: how
// long the window stood frozen.
#include "bench/gui_watch.h"
#include "bench/program_window.h"
#include "bench/ten_years.h"
#include "bench/transaction_scan.h"
#include "bench/widgets.h"
#include "varnolek/app.h"
#include "varnolek/services/report_service.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/pages/report_page.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/prompts.h"

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnolek;
using bench::DataSize;
using bench::Clock;
using bench::member;
using bench::ms_between;
using bench::watch;
using bench::Watched;

const QSize SCREEN(1366, 768);

// The program's look and its answers: every box is answered at once, and the time of the last
// "Başarılı" is kept.
class Answers final : public ui::prompts::Handler {
public:
    Answers() { ui::prompts::set_handler(this); }
    ~Answers() override { ui::prompts::set_handler(nullptr); }
    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override {
        if (p.kind == ui::prompts::Kind::Information && p.title == QStringLiteral("Başarılı")) success_at = Clock::now();
        if (p.kind == ui::prompts::Kind::Question) return QMessageBox::Yes;
        if (p.kind != ui::prompts::Kind::Information) last_refusal = p.text;
        return QMessageBox::Ok;
    }
    QString file(const ui::prompts::Prompt&) override { return {}; }
    std::optional<QString> text(const ui::prompts::Prompt&) override { return std::nullopt; }
    std::optional<int> number(const ui::prompts::Prompt&) override { return std::nullopt; }
    bool print(const ui::prompts::Prompt&, QPrinter&) override { return false; }

    std::optional<Clock::time_point> success_at;
    QString last_refusal;
};

// The owner's confirmation at the desk, answered as the operator does: the registered owner.
class ConfirmOwners final : public QObject {
public:
    ConfirmOwners() { qApp->installEventFilter(this); }
    ~ConfirmOwners() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                for (auto* b : dialog->findChildren<QPushButton*>())
                    if (b->property(ui::MEMBER_PROPERTY).toString() == QStringLiteral("confirm_btn"))
                        QTimer::singleShot(0, b, &QPushButton::click);
        return false;
    }
};

// Sees the first paint of `widget` (or of any widget in it) after arm().
class PaintSpy final : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : widget_(widget) { qApp->installEventFilter(this); }
    ~PaintSpy() override { qApp->removeEventFilter(this); }
    void arm() { painted_ = std::nullopt; }
    std::optional<Clock::time_point> painted() const { return painted_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_)
            if (auto* w = qobject_cast<QWidget*>(watched); w && (w == widget_ || widget_->isAncestorOf(w)))
                painted_ = Clock::now();
        return false;
    }

private:
    QWidget* widget_;
    std::optional<Clock::time_point> painted_;
};

// The program's font and style sheet, as start-up sets them.
void program_look() {
    static const bool set = [] {
        bench::application_on(SCREEN);
        QApplication::setFont(app::_program_font());
        qApp->setStyleSheet(app::_load_stylesheet());
        return true;
    }();
    (void)set;
}

QString card_text(const QWidget* page, const char* card) {
    for (auto* frame : page->findChildren<QFrame*>())
        if (frame->property(ui::MEMBER_PROPERTY).toString() == QLatin1String(card))
            for (QLabel* l : frame->findChildren<QLabel*>())
                if (l->styleSheet().contains(QLatin1String("24pt"))) return l->text();
    return {};
}


void set_time(benchmark::State& state, double ms) { state.SetIterationTime(ms / 1000.0); }

// ---- the floor ------------------------------------------------------------------------------

void BM_TransactionScanFloor(benchmark::State& state, const DataSize& size) {
    auto& data = bench::ten_years(size);
    for (auto _ : state)
        data.database->get_session([&](db::Session& s) { state.counters["rows"] = double(bench::scan_transactions(s)); });
}

// ---- sign-in --------------------------------------------------------------------------------

// From the password accepted to the main window painted: every page built, shown maximised; then
// the three seconds after, in which the pages' first figures are read.
void BM_SignInToPainted(benchmark::State& state, const DataSize& size) {
    program_look();
    Answers answers;
    auto& data = bench::ten_years(size);
    {
        ui::MainWindow warm(data.config, *data.database, data.admin);
        warm.close_without_confirmation();
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<ui::MainWindow>(data.config, *data.database, data.admin);
        PaintSpy painted(window.get());
        window->showMaximized();
        while (!painted.painted()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double painted_ms = ms_between(start, *painted.painted());
        const Watched after = watch([] {}, 3000);
        set_time(state, painted_ms);
        state.counters["longest_gap_ms_3s_after"] = after.longest_gap_ms;
        window->close_without_confirmation();
        window.reset();
    }
}

// ---- the desk -------------------------------------------------------------------------------

// Barcodes for batches: items in the depot whose registered owner is active (an issue asks only
// for the owner's confirmation), or items out.
std::vector<QString> barcodes(const DataSize& size, bool in_depot) {
    auto& data = bench::ten_years(size);
    return data.database->get_session([&](db::Session& s) {
        SQLite::Statement q(s.db(), std::string("SELECT e.barcode FROM equipment e ") +
                                        (in_depot ? "JOIN personnel p ON p.id = e.assigned_personnel_id AND p.is_active = 1 " : "") +
                                        "WHERE e.durum = 'aktif' AND (SELECT type FROM transactions WHERE id = "
                                        "(SELECT MAX(id) FROM transactions WHERE equipment_id = e.id)) = ? "
                                        "ORDER BY e.id DESC LIMIT 2000");
        q.bind(1, in_depot ? "GIRIS" : "CIKIS");
        std::vector<QString> out;
        while (q.executeStep()) out.push_back(QString::fromStdString(q.getColumn(0).getString()));
        return out;
    });
}

// "İŞLEMİ TAMAMLA" for 50 scanned items: the time to the success box, and to the counters.
void BM_DeskBatch50(benchmark::State& state, const DataSize& size, bool issue) {
    program_look();
    Answers answers;
    ConfirmOwners owners;
    auto& data = bench::ten_years(size);
    ui::pages::TransactionPage page(*data.database, data.admin);
    page.resize(SCREEN.width() - 220, SCREEN.height() - 60);
    page.show();
    page.wait_for_counters();
    const std::vector<QString> codes = barcodes(size, issue);
    std::size_t next = 0;
    for (auto _ : state) {
        if (issue)
            page._on_checkout_selected();
        else
            page._on_checkin_selected();
        for (int i = 0; i < 50 && next < codes.size(); ++i) page._on_barcode_scanned(codes[next++]);
        if (page.pending_equipment().size() != 50) {
            state.SkipWithError("not 50 items pending");
            break;
        }
        const QString total_before = card_text(&page, "_stat_total");
        answers.success_at.reset();
        std::optional<Clock::time_point> started, counted;
        const Watched w = watch([&] {
            started = Clock::now();
            page._on_process();
            page.wait_for_counters();
            counted = Clock::now();
        });
        if (!answers.success_at || card_text(&page, "_stat_total") == total_before) {
            state.SkipWithError("the batch was not stored");
            break;
        }
        set_time(state, ms_between(*started, *answers.success_at));
        state.counters["counters_ms"] = ms_between(*started, *counted);
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
    }
}

// The desk's four counters, read as the desk reads them.
void BM_DeskCounters(benchmark::State& state, const DataSize& size) {
    program_look();
    auto& data = bench::ten_years(size);
    ui::pages::TransactionPage page(*data.database, data.admin);
    page.wait_for_counters();
    for (auto _ : state) {
        const Watched w = watch([&] {
            page._refresh_stats();
            page.wait_for_counters();
        }, 0);
        set_time(state, w.elapsed_ms);
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
    }
}

// ---- the reports page -----------------------------------------------------------------------

// "Raporlar" opened: the page shown until its cards show their figures.
void BM_ReportsOpened(benchmark::State& state, const DataSize& size) {
    program_look();
    auto& data = bench::ten_years(size);
    ui::pages::ReportPage page(*data.database, data.admin);
    page.resize(SCREEN.width() - 220, SCREEN.height() - 60);
    for (auto _ : state) {
        page.hide();
        QApplication::processEvents();
        const Watched w = watch([&] {
            page.show();
            page.wait_for_figures();
        });
        set_time(state, w.elapsed_ms);
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
    }
}

struct ReportKind {
    const char* name;
    int tab;
    const char* prefix;
};
constexpr ReportKind REPORTS[] = {
    {"holdings", 0, "_personnel"}, {"status", 1, "_equip"}, {"history30", 2, "_trans"}, {"summary", 3, "_summary"}};

// "Rapor Oluştur" on a tab, with the page's filters as it opens: from the click to the preview
// painted.
void BM_Report(benchmark::State& state, const DataSize& size, const ReportKind& kind) {
    program_look();
    auto& data = bench::ten_years(size);
    ui::pages::ReportPage page(*data.database, data.admin);
    page.resize(SCREEN.width() - 220, SCREEN.height() - 60);
    page.show();
    page.wait_for_figures();
    member<QTabWidget>(&page, "_tabs")->setCurrentIndex(kind.tab);
    QApplication::processEvents();
    auto* generate = member<QPushButton>(&page, (std::string(kind.prefix) + "_generate_btn").c_str());
    auto* preview = member<QTextEdit>(&page, (std::string(kind.prefix) + "_preview").c_str());
    PaintSpy painted(preview->viewport());
    for (auto _ : state) {
        std::optional<Clock::time_point> started, set;
        const auto connection = QObject::connect(preview, &QTextEdit::textChanged, preview, [&] {
            if (!set) {
                set = Clock::now();
                painted.arm();
            }
        });
        const Watched w = watch([&] {
            started = Clock::now();
            generate->click();
            page.wait_for_figures();
        }, 300);
        QObject::disconnect(connection);
        if (!set || !painted.painted()) {
            state.SkipWithError("no preview was shown");
            break;
        }
        set_time(state, ms_between(*started, *painted.painted()));
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
        state.counters["preview_chars"] = double(preview->toPlainText().size());
    }
}

// Every transaction ever recorded, as the report service reads them for the full report.
void BM_TransactionReportAll(benchmark::State& state, const DataSize& size) {
    auto& data = bench::ten_years(size);
    for (auto _ : state) {
        const auto rows = data.database->get_session(
            [](db::Session& s) { return services::ReportService(s).get_transaction_report(); });
        state.counters["rows"] = double(rows.size());
    }
}

// ---- the inventory list ---------------------------------------------------------------------

// One barcode searched in "Envanter", then the search cleared: until the first rows are painted,
// and until the list is whole.
void BM_InventorySearch(benchmark::State& state, const DataSize& size, bool clear) {
    program_look();
    auto& data = bench::ten_years(size);
    ui::pages::EquipmentPage page(*data.database, data.admin);
    page.resize(SCREEN.width() - 220, SCREEN.height() - 60);
    page.show();
    page.wait_for_list();
    auto* input = member<QLineEdit>(&page, "_search_input");
    auto* search = member<QPushButton>(&page, "_search_btn");
    auto* table = member<QTableView>(&page, "_table");
    PaintSpy painted(table->viewport());
    const QString code = bench::ten_years(size).database->get_session([](db::Session& s) {
        SQLite::Statement q(s.db(), "SELECT barcode FROM equipment ORDER BY id DESC LIMIT 1 OFFSET 77");
        q.executeStep();
        return QString::fromStdString(q.getColumn(0).getString());
    });
    for (auto _ : state) {
        if (clear) {
            input->setText(code);
            search->click();
            page.wait_for_list();
        }
        std::optional<Clock::time_point> started, rows_in;
        const auto connection = QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table, [&] {
            if (!rows_in) {
                rows_in = Clock::now();
                painted.arm();
            }
        });
        const Watched w = watch([&] {
            started = Clock::now();
            if (clear)
                input->clear();
            else
                input->setText(code);
            search->click();
            page.wait_for_list();
        });
        QObject::disconnect(connection);
        if (!rows_in || !painted.painted()) {
            state.SkipWithError("no rows were shown");
            break;
        }
        set_time(state, ms_between(*started, *painted.painted()));
        state.counters["whole_list_ms"] = w.elapsed_ms;
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
        state.counters["rows"] = double(table->model()->rowCount());
    }
    input->clear();
}

// The whole list sorted by a column, as a click on its header sorts it, in turn ascending and
// descending: until the view shows the sorted rows.
void BM_InventorySort(benchmark::State& state, const DataSize& size, int column) {
    program_look();
    auto& data = bench::ten_years(size);
    ui::pages::EquipmentPage page(*data.database, data.admin);
    page.resize(SCREEN.width() - 220, SCREEN.height() - 60);
    page.show();
    page.wait_for_list();
    auto* table = member<QTableView>(&page, "_table");
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        // What a click on the header does: the column, in the other order than the last.
        const Watched w = watch([&] { table->sortByColumn(column, order); });
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        set_time(state, w.elapsed_ms);
        state.counters["longest_gap_ms"] = w.longest_gap_ms;
        state.counters["rows"] = double(table->model()->rowCount());
    }
}

// ---- one working day ------------------------------------------------------------------------

// Signs in, opens every page, issues 50 items at the desk and runs every report: the process's peak
// memory ("max_rss_MB", which /usr/bin/time reads too) when it is the only benchmark run.
void BM_WorkingDay(benchmark::State& state, const DataSize& size) {
    program_look();
    Answers answers;
    ConfirmOwners owners;
    auto& data = bench::ten_years(size);
    const std::vector<QString> codes = barcodes(size, true);
    for (auto _ : state) {
        ui::MainWindow window(data.config, *data.database, data.admin);
        bench::open_every_page(window);
        window.findChild<ui::pages::ReportPage*>()->wait_for_figures();
        auto* desk = window.findChild<ui::pages::TransactionPage*>();
        window._navigate_to(QStringLiteral("transactions"));
        desk->wait_for_counters();
        desk->_on_checkout_selected();
        for (int i = 0; i < 50 && i < int(codes.size()); ++i) desk->_on_barcode_scanned(codes[std::size_t(i)]);
        desk->_on_process();
        desk->wait_for_counters();
        window._navigate_to(QStringLiteral("reports"));
        auto* reports = window.findChild<ui::pages::ReportPage*>();
        for (const ReportKind& kind : REPORTS) {
            member<QTabWidget>(reports, "_tabs")->setCurrentIndex(kind.tab);
            member<QPushButton>(reports, (std::string(kind.prefix) + "_generate_btn").c_str())->click();
            reports->wait_for_figures();
            QApplication::processEvents();
        }
        window.close_without_confirmation();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

template <class F>
void add(const std::string& name, const DataSize& size, F f, int repetitions = 3) {
    benchmark::RegisterBenchmark((name + "/" + size.name).c_str(), [size, f](benchmark::State& s) { f(s, size); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions);
}

}  // namespace

int main(int argc, char** argv) {
    for (const DataSize& size : bench::SIZES) {
        benchmark::RegisterBenchmark((std::string("BM_TransactionScanFloor/") + size.name).c_str(),
                                     [size](benchmark::State& s) { BM_TransactionScanFloor(s, size); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        add("BM_SignInToPainted", size, BM_SignInToPainted);
        add("BM_DeskBatch50/issue", size, [](benchmark::State& s, const DataSize& d) { BM_DeskBatch50(s, d, true); });
        add("BM_DeskBatch50/return", size, [](benchmark::State& s, const DataSize& d) { BM_DeskBatch50(s, d, false); });
        add("BM_DeskCounters", size, BM_DeskCounters);
        add("BM_ReportsOpened", size, BM_ReportsOpened);
        for (const ReportKind& kind : REPORTS)
            add(std::string("BM_Report/") + kind.name, size,
                [&kind](benchmark::State& s, const DataSize& d) { BM_Report(s, d, kind); });
        benchmark::RegisterBenchmark((std::string("BM_TransactionReportAll/") + size.name).c_str(),
                                     [size](benchmark::State& s) { BM_TransactionReportAll(s, size); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        add("BM_InventorySearch/barcode", size, [](benchmark::State& s, const DataSize& d) { BM_InventorySearch(s, d, false); });
        add("BM_InventorySearch/cleared", size, [](benchmark::State& s, const DataSize& d) { BM_InventorySearch(s, d, true); });
        add("BM_InventorySort/barcode", size, [](benchmark::State& s, const DataSize& d) { BM_InventorySort(s, d, 1); });
        add("BM_InventorySort/accessories", size, [](benchmark::State& s, const DataSize& d) { BM_InventorySort(s, d, 7); });
        add("BM_WorkingDay", size, BM_WorkingDay, 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
