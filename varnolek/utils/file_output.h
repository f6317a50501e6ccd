// Writing a whole file or nothing, and saying in Turkish why a file could not be written.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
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

// A file that takes its target's name only when it is whole. What is written goes to a temporary
// file beside the target (its folder, so that the last step is one rename on one disk); every
// write, the flush to the disk and the close are checked, and commit() renames the temporary file
// over the target only when each of them succeeded. On any failure, and when the object goes
// without a commit(), the temporary file is removed and an older target stays byte for byte.
// An existing target keeps its permissions; a link is written through to the file it names.
//
// A QIODevice, so that a writer streams a large output into it piece by piece:
//   AtomicFile file(path);
//   file.open(QIODevice::WriteOnly);   // false when the temporary file cannot be made
//   writer.write_to(file);             // a refused write returns -1 (now or at a later write)
//   file.commit();                     // throws; renamed only when all went well
class AtomicFile final : public QIODevice {
public:
    explicit AtomicFile(const QString& target);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file; `mode` must be WriteOnly (Unbuffered is accepted and changes
    // nothing). False, with errorString(), when it cannot be made; commit() then throws that
    // failure. Small writes are gathered in a buffer of WRITE_BUFFER bytes: a refused write may show
    // at a later write or only at commit(), never later.
    bool open(OpenMode mode) override;
    // For a library that writes the file by its name (libxlsxwriter): makes the temporary file and
    // keeps no handle on it, so that the library opens temporary_path() itself, writes it and closes
    // it, reporting its own write errors. commit() then flushes it to the disk and renames it as any
    // other. False, as open(), when the temporary file cannot be made.
    bool open_for_writer_by_name();
    bool isSequential() const override { return true; }

    // Flushes the file to the disk, closes it and renames it over the target. Throws
    // std::runtime_error carrying file_write_error_text (UTF-8) for the first failure of the file's
    // life (open, a write, the flush, the close or the rename), after removing the temporary file.
    void commit();
    // Removes the temporary file; the target is not touched. Nothing to do after commit().
    void discard() noexcept;

    const QString& target() const { return target_; }
    // The system's own text of the first failure (English, for a log line), or the empty text.
    QString system_error() const;
    // The sentence commit() throws for the first failure (file_write_error_text), or the empty text.
    QString failure_text() const;
    // The temporary file's path while it exists, else the empty text.
    const QString& temporary_path() const { return temporary_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Keeps the first failure: errno, or a Win32 error code on Windows.
    void fail(unsigned long code);
    bool write_out(const char* data, qint64 size);
    bool flush_buffer();
    void reopen();
    void close_handle() noexcept;

    QString target_;     // as given, for the message
    QString final_;      // the file that is replaced: the target, or the file its link names
    QString temporary_;
    static constexpr qint64 WRITE_BUFFER = 64 * 1024;
    QByteArray buffer_;
    qint64 attempted_ = 0;  // bytes handed to the file, for the message's free-space judgement
    std::optional<unsigned long> failure_;
    bool committed_ = false;
    bool by_name_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The sentence for a file at `path` that a library could not write, which reports the cause through
// the C library's errno: the full disk's sentence for ENOSPC, the system's text for another
// number, and what file_write_reason finds with `library_reason` when it left errno at 0.
QString c_library_failure_text(const QString& path, int error_number, const QString& library_reason);

// Writes `bytes` to `path` through an AtomicFile: whole or not at all. Throws std::runtime_error
// carrying file_write_error_text (UTF-8) on failure, whose reason on Windows names a file held
// open by another program.
void write_file_atomic(const QString& path, const QByteArray& bytes);

// Writes what `produce` streams into the device to `path` through an AtomicFile. An exception
// from `produce` removes the temporary file and leaves `produce`'s own exception on its way.
void write_file_atomic(const QString& path, const std::function<void(QIODevice&)>& produce);

}  // namespace varnolek::utils
