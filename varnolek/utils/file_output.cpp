#include "varnolek/utils/file_output.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <stdexcept>

namespace varnolek::utils {

QString file_write_reason(const QString& path, qint64 bytes_needed, const QString& system_reason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir()) return QStringLiteral("Klasör bulunamadı.");
    if (!folder.isWritable() || (target.exists() && !target.isWritable()))
        return QStringLiteral("Bu konuma yazma izni yok.");
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < std::max<qint64>(bytes_needed, 1))
        return QString::fromUtf8(DISK_FULL);
    if (storage.isValid() && storage.isReadOnly()) return QStringLiteral("Disk salt okunur.");
    if (system_reason.isEmpty()) return QStringLiteral("Dosya yazılamadı.");
    return QStringLiteral("Sistem hatası: ") + system_reason;
}

QString file_write_error_text(const QString& path, qint64 bytes_needed, const QString& system_reason) {
    return QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(path) + QLatin1Char('\n') +
           file_write_reason(path, bytes_needed, system_reason);
}

void write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file_write_error_text(path, bytes.size(), file.errorString()).toStdString());
}

}  // namespace varnolek::utils
