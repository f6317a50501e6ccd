// Writing a whole file or nothing, and saying in Turkish why a file could not be written.
#pragma once

#include <QByteArray>
#include <QString>

namespace varnolek::utils {

// The sentence for a disk without room for what is being written (UTF-8).
inline constexpr char DISK_FULL[] = "Diskte yeterli boş alan yok.";

// Why a file at `path` of about `bytes_needed` bytes cannot be written, as one Turkish sentence:
// the folder is missing, is not writable, the disk is full, or the system's own reason.
QString file_write_reason(const QString& path, qint64 bytes_needed, const QString& system_reason = {});

// "Dosya yazılamadı: <path>" and the reason on the next line.
QString file_write_error_text(const QString& path, qint64 bytes_needed, const QString& system_reason = {});

// Writes `bytes` to `path` atomically: a failed write leaves an older file of that name whole.
// Throws std::runtime_error carrying file_write_error_text (UTF-8) on failure.
void write_file_atomic(const QString& path, const QByteArray& bytes);

}  // namespace varnolek::utils
