#include "varnolek/ui/progress_job.h"

#include "varnolek/platform/free_memory.h"
#include "varnolek/ui/feedback.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace varnolek::ui {

namespace {

// A frame's title bar shows the title between the window icon and the frame's buttons (on Windows
// 46 pixels each at 100 %): a box only as wide as its label cuts the title short.
constexpr int TITLE_BAR_ROOM = 160;

// The box of a running job never goes before the job: Escape and the frame's close button ask
// the job to stop, as "İptal" does, where it may be stopped, and do nothing where it may not.
class JobProgressDialog final : public QProgressDialog {
public:
    JobProgressDialog(const QString& label, bool cancellable, QWidget* parent)
        : QProgressDialog(label, QString(), 0, 1, parent), cancellable_(cancellable) {
        // Qt's own cancel() would hide the box while the job still runs, and give the window back.
        // (Made with the string form, it is undone in that form.)
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
        if (cancellable) {
            button_ = new QPushButton(QStringLiteral("İptal"));
            setCancelButton(button_);
        } else {
            setCancelButton(nullptr);
        }
    }
    QPushButton* button() const { return button_; }

    void reject() override {
        if (cancellable_) Q_EMIT canceled();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        reject();
    }

private:
    bool cancellable_;
    QPushButton* button_ = nullptr;
};

}  // namespace

bool run_job(QWidget* parent, const QString& label, const std::function<void(utils::JobControl&)>& job,
             bool cancellable) {
    BusyCursor busy;
    JobProgressDialog progress(label, cancellable, parent);
    progress.setWindowTitle(QStringLiteral("Lütfen bekleyin"));
    progress.setMinimumWidth(std::max(progress.sizeHint().width(),
                                      progress.fontMetrics().horizontalAdvance(progress.windowTitle()) + TITLE_BAR_ROOM));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Starts the count: only then does the box keep to its minimum duration (otherwise Qt's own
    // four seconds, by which time a short job shows it at 100 % just before it goes).
    progress.setValue(0);

    utils::JobControl control;
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        if (control.cancelled()) return;
        control.cancel();
        progress.setLabelText(QStringLiteral("İptal ediliyor..."));
        if (progress.button()) progress.button()->setEnabled(false);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        const int total = control.total();
        if (progress.maximum() != std::max(total, 0)) progress.setRange(0, std::max(total, 0));
        if (total > 0) progress.setValue(std::clamp(control.done(), 0, total));
    });
    tick.start(100);

    std::exception_ptr error;
    bool stopped = false;
    // A thread of the job's own: Qt's global pool also serves the painting of the window, which a
    // long job there would hold up.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        // A long job starts with what the jobs before it freed given back to the system.
        platform::release_free_memory();
        try {
            job(control);
        } catch (const utils::JobCancelled&) {
            stopped = true;
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished()) loop.exec();
    worker->wait();
    if (error) std::rethrow_exception(error);
    return !stopped;
}

void run_with_progress(QWidget* parent, const QString& label, int total,
                       const std::function<void(std::atomic<int>& done)>& job) {
    run_job(
        parent, label,
        [&](utils::JobControl& control) {
            control.set_total(std::max(1, total));
            job(control.done_counter());
        },
        false);
}

}  // namespace varnolek::ui
