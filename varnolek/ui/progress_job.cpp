#include "varnolek/ui/progress_job.h"

#include "varnolek/ui/feedback.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace varnolek::ui {

namespace {

// A frame's title bar shows the title between the window icon and the frame's buttons (on Windows
// 46 pixels each at 100 %): a box only as wide as its label cuts the title short.
constexpr int TITLE_BAR_ROOM = 160;

}  // namespace

void run_with_progress(QWidget* parent, const QString& label, int total,
                       const std::function<void(std::atomic<int>& done)>& job) {
    BusyCursor busy;
    QProgressDialog progress(label, QString(), 0, std::max(1, total), parent);
    progress.setWindowTitle(QStringLiteral("Lütfen bekleyin"));
    progress.setMinimumWidth(std::max(progress.sizeHint().width(),
                                      progress.fontMetrics().horizontalAdvance(progress.windowTitle()) + TITLE_BAR_ROOM));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Starts the count: only then does the box keep to its minimum duration (otherwise Qt's own
    // four seconds, by which time a short job shows it at 100 % just before it goes).
    progress.setValue(0);
    std::atomic<int> done{0};
    std::exception_ptr error;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(std::min(int(done), total)); });
    tick.start(100);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            job(done);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    if (error) std::rethrow_exception(error);
}

}  // namespace varnolek::ui
