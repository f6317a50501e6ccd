// Where a screen proposes to save a file, and how it asks.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace varnolek::ui {

// Where a file dialog starts: the user's Documents folder when it exists, else the home folder;
// never the working folder (on Windows the program folder). A profile may have no Documents
// folder, or one redirected to a place that is gone.
QString start_folder();

// The path a save dialog proposes: start_folder() and `file_name` made legal on Windows
// (platform::safe_file_name).
QString suggested_save_path(const QString& file_name);

// Asks for a path to save to (prompts::save_file_name, titled `caption`), starting at
// suggested_save_path(file_name). The empty text means cancelled. Without `suffix` the path is
// the dialog's own. With one (for example "pdf"), a chosen name without a suffix gets it, and an
// existing file of the completed name is replaced only after a yes to the dialog's own question
// ("… zaten var."); a no opens the dialog again.
QString ask_save_path(QWidget* parent, const QString& caption, const QString& file_name, const QString& filter,
                      const QString& suffix = {});

// Runs `write`, which writes the whole file at `path`, and reports it: "Başarılı" with `saved_text`,
// a line break and the path in the system's separators; or, when it throws, "Hata" with
// `failure_text`, a line break and the reason; nothing when it throws utils::JobCancelled (the
// user stopped the job). True when the file was saved.
//   save_and_report(this, path, [&] { utils::write_file_atomic(path, bytes); },
//                   QStringLiteral("PNG kaydedildi:"), QStringLiteral("PNG kaydetme hatası:"));
bool save_and_report(QWidget* parent, const QString& path, const std::function<void()>& write,
                     const QString& saved_text, const QString& failure_text);

}  // namespace varnolek::ui
