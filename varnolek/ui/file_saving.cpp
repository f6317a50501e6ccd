#include "varnolek/ui/file_saving.h"

#include "varnolek/platform/paths.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnolek::ui {

QString suggested_save_path(const QString& file_name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return platform::join_path(folder, platform::safe_file_name(file_name));
}

QString ask_save_path(QWidget* parent, const QString& caption, const QString& file_name, const QString& filter,
                      const QString& suffix) {
    QString path = prompts::save_file_name(parent, caption, suggested_save_path(file_name), filter);
    if (path.isEmpty() || suffix.isEmpty()) return path;
    if (QFileInfo(path).suffix().isEmpty()) {
        if (path.endsWith(QLatin1Char('.'))) path.chop(1);
        path += QLatin1Char('.') + suffix;
    }
    return path;
}

bool save_and_report(QWidget* parent, const QString& path, const std::function<void()>& write,
                     const QString& saved_text, const QString& failure_text) {
    try {
        write();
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
