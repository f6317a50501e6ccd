/*
 * Runs a screen's reading on a small pool of worker threads and hands the results back through the
 * screen's event queue. Job, runs and queued steps share one State; its generation number, raised
 * by each start and cancel, decides whether a step may still run. A run posts its steps and then a
 * last one, which clears `running` and reports the outcome.
 */
#include "varnolek/ui/background_job.h"

#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/logger.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace varnolek::ui {

namespace {

// Two readers at a time: enough for a page's list beside the desk's counters, and at most two
// connections' page caches filled by readers.
constexpr int READERS = 2;

QThreadPool& readers() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(READERS);
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace

struct BackgroundJob::Run::State {
    QObject* screen = nullptr;
    std::atomic<int> generation{0};
    std::atomic<bool> alive{true};
    bool running = false;  // read and written on the screen's thread only

    bool newest(int g) const { return alive && generation == g; }

    // Queued to the screen: dropped with the screen's own events if it is gone by then.
    static void post(const std::shared_ptr<State>& state, int g, std::function<void()> step, bool last) {
        QMetaObject::invokeMethod(
            state->screen,
            [state, g, step = std::move(step), last] {
                if (!state->newest(g)) return;
                // Cleared before the step, since the step may start a new run, whose `running`
                // must not be overwritten.
                if (last) state->running = false;
                try {
                    step();
                } catch (...) {
                    LOG_ERROR(QStringLiteral("A background step failed: ") + error_text(std::current_exception()));
                }
            },
            Qt::QueuedConnection);
    }
};

bool BackgroundJob::Run::current() const { return state_->newest(generation_); }

void BackgroundJob::Run::post(std::function<void()> step) const { State::post(state_, generation_, std::move(step), false); }

BackgroundJob::BackgroundJob(QObject* screen) : _state(std::make_shared<Run::State>()) {
    _state->screen = screen;
}

BackgroundJob::~BackgroundJob() {
    // Comes before the waiting, so that queued runs skip their work and current() tells the others
    // they may stop.
    _state->alive = false;
    for (QFuture<void>& run : _runs) run.waitForFinished();
}

void BackgroundJob::start(std::function<void(const Run&)> work, std::function<void(const std::exception_ptr&)> finished) {
    const int generation = ++_state->generation;
    _state->running = true;
    // Only ended runs are dropped; a retired one still at work stays here for the destructor to
    // wait for.
    _runs.erase(std::remove_if(_runs.begin(), _runs.end(), [](const QFuture<void>& f) { return f.isFinished(); }),
                _runs.end());
    const Run run(_state, generation);
    _runs.push_back(QtConcurrent::run(&readers(), [run, work = std::move(work), finished = std::move(finished)] {
        std::exception_ptr error;
        try {
            // A run retired while it waited for a worker skips its work.
            if (run.current()) work(run);
        } catch (...) {
            error = std::current_exception();
        }
        Run::State::post(run.state_, run.generation_, [finished, error] {
            if (finished) finished(error);
        }, true);
    }));
}

bool BackgroundJob::running() const { return _state->running; }

void BackgroundJob::cancel() {
    ++_state->generation;
    // The retired run's last step will be dropped and so cannot clear `running`; it is cleared
    // here, or wait() would not return.
    _state->running = false;
}

void BackgroundJob::wait() {
    while (_state->running) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace varnolek::ui
