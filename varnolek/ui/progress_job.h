// Long jobs off the GUI thread: a busy cursor and a progress dialog while the window stays responsive.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace varnolek::ui {

// Runs `job` on a worker while the window stays responsive: a busy cursor and a progress dialog
// ("Lütfen bekleyin", `label`) counting `done` up to `total`, shown when the job lasts. Returns when
// the job has ended; its error is rethrown here.
void run_with_progress(QWidget* parent, const QString& label, int total,
                       const std::function<void(std::atomic<int>& done)>& job);

}  // namespace varnolek::ui
