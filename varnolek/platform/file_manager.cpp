/*
 * Checks that the folder exists, then hands its absolute path to the desktop, so a relative path
 * does not depend on the working folder of the program started.
 */
#include "varnolek/platform/file_manager.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <QProcess>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace varnolek::platform {

bool show_folder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) return false;
#ifdef _WIN32
    return QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(info.absoluteFilePath())});
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
#endif
}

}  // namespace varnolek::platform
