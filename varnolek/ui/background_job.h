// Reading for a screen on a worker thread while the screen stays usable.
//
// A job of a screen runs its work on a worker, which opens its own unit of work there, and the
// results come back to the screen's thread. Starting the job again retires the run before it:
// nothing it still hands over reaches the screen. The screen's job waits for its runs when it
// goes, so no run outlives the screen it reads for.
//
//   _counters.run<Counters>(
//       [database] { return database->get_session([](db::Session& s) { return read_counters(s); }); },
//       [this](Counters c) { _show_counters(c); },
//       [](const std::exception_ptr& e) { LOG_ERROR(QStringLiteral("Counters failed: ") + ui::error_text(e)); });
//
// The workers share a small pool of their own: each holds a database connection, and each
// connection its page cache, so their number bounds the memory they take.
#pragma once

#include <QFuture>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace varnolek::ui {

class BackgroundJob {
public:
    // The run of `work` as the worker sees it.
    class Run {
    public:
        // False once a newer run has begun or the screen is going: the work may stop early.
        bool current() const;
        // Runs `step` on the screen's thread while this run is still the newest there. A step
        // that throws is logged and ends nothing else.
        void post(std::function<void()> step) const;

    private:
        friend class BackgroundJob;
        struct State;
        Run(std::shared_ptr<State> state, int generation) : state_(std::move(state)), generation_(generation) {}
        std::shared_ptr<State> state_;
        int generation_;
    };

    // What a work may throw to stop once it is no longer current; it reaches no one.
    struct Retired {};

    // `screen` receives the posted steps; it owns this job (as a member), so it outlives it.
    explicit BackgroundJob(QObject* screen);
    // Retires the newest run and waits for every run still going.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `work` on a worker. When it ends, `finished` runs on the screen's thread with its
    // error, or with none, after every step it posted, unless a newer run has begun meanwhile.
    void start(std::function<void(const Run&)> work,
               std::function<void(const std::exception_ptr&)> finished = {});

    // The common case: `done` gets the result of `work`, or `failed` its error.
    template <class Result, class Work, class Done, class Failed>
    void run(Work work, Done done, Failed failed) {
        auto result = std::make_shared<Result>();
        start([work = std::move(work), result](const Run&) mutable { *result = work(); },
              [done = std::move(done), failed = std::move(failed), result](const std::exception_ptr& error) mutable {
                  if (error)
                      failed(error);
                  else
                      done(std::move(*result));
              });
    }

    // True from a start until its run has ended and handed everything over.
    bool running() const;
    // Retires the newest run: nothing more of it reaches the screen, and running() is false.
    void cancel();
    // Handles the screen's events until the newest run has handed everything over, for a caller
    // that needs its result at once.
    void wait();

private:
    std::shared_ptr<Run::State> _state;
    std::vector<QFuture<void>> _runs;
};

}  // namespace varnolek::ui
