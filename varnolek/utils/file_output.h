// Writing a whole file or nothing, and saying in Turkish why a file could not be written.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnolek::utils {

// The sentence for a disk without room for what is being written (UTF-8).
inline constexpr char DISK_FULL[] = "Diskte yeterli boş alan yok.";

// Why a file at `path` of about `bytes_needed` bytes cannot be written, as one Turkish sentence:
// the folder is missing, is not writable, the disk is full, or the system's own reason.
QString file_write_reason(const QString& path, qint64 bytes_needed, const QString& system_reason = {});

// "Dosya yazılamadı: <path>" and the reason on the next line.
QString file_write_error_text(const QString& path, qint64 bytes_needed, const QString& system_reason = {});

// Whether a new file can be made in `folder`, judged by trying (Windows' read-only attribute of a
// folder such as Documents means nothing for that, yet Qt reads it as "not writable").
bool folder_accepts_new_files(const QString& folder);

// Windows' error codes of a replacement that another program's open file stops.
namespace windows_error {
inline constexpr unsigned long ACCESS_DENIED = 5;
inline constexpr unsigned long SHARING_VIOLATION = 32;
inline constexpr unsigned long LOCK_VIOLATION = 33;
}  // namespace windows_error

// "Dosya başka bir programda açık olabilir; kapatıp tekrar deneyin."
QString file_in_use_text();

// The reason for a failed replacement of a file, from the Windows error code of the replacement:
// file_in_use_text() when another program holds the file (a sharing or lock violation, or access
// denied on an existing target whose folder can be written); nothing when that is not the cause,
// and for a target that may not be written, so that file_write_reason names it as before.
std::optional<QString> replace_failure_reason(unsigned long windows_error, bool target_exists, bool target_writable,
                                              bool folder_writable);

// Writes `bytes` to `path` atomically: a failed write leaves an older file of that name whole.
// Throws std::runtime_error carrying file_write_error_text (UTF-8) on failure, whose reason on
// Windows names a file held open by another program.
void write_file_atomic(const QString& path, const QByteArray& bytes);

}  // namespace varnolek::utils
