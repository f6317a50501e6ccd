#include "varnolek/ui/file_saving.h"

#include "varnolek/platform/paths.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/job_control.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnolek::ui {

namespace {

// `path` as typed, or with `suffix` when its name has none ("rapor." counts as none).
QString with_suffix(QString path, const QString& suffix) {
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    if (path.endsWith(QLatin1Char('.'))) path.chop(1);
    return path + QLatin1Char('.') + suffix;
}

}  // namespace

QString start_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString suggested_save_path(const QString& file_name) {
    return platform::join_path(start_folder(), platform::safe_file_name(file_name));
}

QString ask_save_path(QWidget* parent, const QString& caption, const QString& file_name, const QString& filter,
                      const QString& suffix) {
    QString start = suggested_save_path(file_name);
    for (;;) {
        const QString chosen = prompts::save_file_name(parent, caption, start, filter, suffix);
        if (chosen.isEmpty() || suffix.isEmpty()) return chosen;
        const QString path = with_suffix(chosen, suffix);
        // The dialog's own overwrite question was about the name as typed: the file written is
        // this one, so an existing one is replaced only after a yes; a no goes back to the dialog.
        if (path == chosen || !QFileInfo::exists(path)) return path;
        if (prompts::question(parent, caption,
                              QStringLiteral("%1 zaten var.\nDeğiştirmek istiyor musunuz?").arg(QFileInfo(path).fileName())) ==
            QMessageBox::Yes)
            return path;
        start = path;
    }
}

bool save_and_report(QWidget* parent, const QString& path, const std::function<void()>& write,
                     const QString& saved_text, const QString& failure_text) {
    try {
        write();
    } catch (const utils::JobCancelled&) {
        return false;  // the user stopped it: nothing was written, and nothing needs saying
    } catch (...) {
        prompts::critical(parent, QStringLiteral("Hata"),
                          failure_text + QLatin1Char('\n') + error_text(std::current_exception()));
        return false;
    }
    prompts::information(parent, QStringLiteral("Başarılı"),
                         saved_text + QLatin1Char('\n') + QDir::toNativeSeparators(path));
    return true;
}

}  // namespace varnolek::ui
