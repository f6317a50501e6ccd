// Long jobs off the GUI thread: a busy cursor and a progress dialog while the window stays responsive.
#pragma once

#include "varnolek/utils/job_control.h"

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace varnolek::ui {

// Runs `job` on a thread of its own while the window stays responsive: a busy cursor and a
// window-modal progress dialog ("Lütfen bekleyin", `label`) that follows the job's control (a
// total of 0 shows a busy bar), shown when the job lasts. With `cancellable` the dialog offers
// "İptal" (and Escape), which asks the job to stop and keeps the dialog, saying "İptal ediliyor...",
// until it has. Returns once the job has ended: false when it stopped on the request
// (utils::JobCancelled), true when it ran to its end, even after a late request; any other error
// is rethrown here.
bool run_job(QWidget* parent, const QString& label, const std::function<void(utils::JobControl&)>& job,
             bool cancellable = true);

// The same without "İptal", for a job that counts `done` up to `total`.
void run_with_progress(QWidget* parent, const QString& label, int total,
                       const std::function<void(std::atomic<int>& done)>& job);

}  // namespace varnolek::ui
