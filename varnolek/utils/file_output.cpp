/*
 * Puts bytes into a file whole or not at all and, when that fails, throws a std::runtime_error
 * whose text is a Turkish sentence for the user. On Windows write_file_atomic runs the steps
 * itself and hands the Win32 code to fail, which first asks replace_failure_reason whether another
 * program holds the target and otherwise falls back to file_write_error_text. Elsewhere QSaveFile
 * does the steps and its error string goes straight to file_write_error_text. The reason is worked
 * out after the failure by looking at the folder, the target and the disk again, so it describes
 * their state at that moment.
 */
#include "varnolek/utils/file_output.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

#ifdef _WIN32
#include "varnolek/platform/move_retry.h"
#include "varnolek/platform/system_error.h"

#include <QRandomGenerator>

#include <windows.h>

#include <string>
#endif

namespace varnolek::utils {

// The checks run from the most specific cause to the least, and the first that holds wins;
// system_reason is used only when none of them explains the failure.
QString file_write_reason(const QString& path, qint64 bytes_needed, const QString& system_reason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir()) return QStringLiteral("Klasör bulunamadı.");
    // A target that does not exist yet is judged by its folder alone, which is probed by creating
    // a file in it.
    if ((target.exists() && !target.isWritable()) || !folder_accepts_new_files(folder.absoluteFilePath()))
        return QStringLiteral("Bu konuma yazma izni yok.");
    const QStorageInfo storage(folder.absoluteFilePath());
    // A negative bytesAvailable() means the free space is unknown and proves nothing. The floor of
    // 1 lets an empty file meet a full disk: with 0 bytes needed and 0 available, 0 < 1 still
    // reports it.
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

bool folder_accepts_new_files(const QString& folder) {
    // QTemporaryFile replaces the XXXXXX with characters that make the name unique, so the probe
    // cannot open a file that is already there.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".varnolek_write_test_XXXXXX")));
    return probe.open();  // removed again when `probe` goes
}

QString file_in_use_text() { return QStringLiteral("Dosya başka bir programda açık olabilir; kapatıp tekrar deneyin."); }

std::optional<QString> replace_failure_reason(unsigned long windows_error, bool target_exists, bool target_writable,
                                              bool folder_writable) {
    // Must come before the code checks: an unwritable target also gives ACCESS_DENIED, and would
    // otherwise be reported as open in another program.
    if (target_exists && !target_writable) return std::nullopt;
    // The parameter has the same name as the namespace; before :: only namespaces and types are
    // looked up, so the constants are still found.
    if (windows_error == windows_error::SHARING_VIOLATION || windows_error == windows_error::LOCK_VIOLATION)
        return file_in_use_text();
    // Replacing needs the right to delete the old file, which a program holding it open withholds.
    if (windows_error == windows_error::ACCESS_DENIED && target_exists && folder_writable) return file_in_use_text();
    return std::nullopt;
}

#ifdef _WIN32

namespace {

// Takes the code as an argument because the Qt calls below make system calls of their own, which
// may change GetLastError().
[[noreturn]] void fail(const QString& path, qint64 size, DWORD code) {
    const QFileInfo target(path);
    const std::optional<QString> held = replace_failure_reason(
        code, target.exists(), target.isWritable(), folder_accepts_new_files(target.absolutePath()));
    throw std::runtime_error((held ? QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(path) +
                                         QLatin1Char('\n') + *held
                                   : file_write_error_text(path, size, platform::system_error_text(code)))
                                 .toStdString());
}

}  // namespace

// The same steps as QSaveFile (the whole file under a temporary name in the target's folder, on
// the disk, then moved over the target in one step), done here because QSaveFile hides the
// system's error of the move, which tells a file that another program holds from one that may not
// be written.
void write_file_atomic(const QString& path, const QByteArray& bytes) {
    const QString target = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Only a name that is already taken leads to another try, 16 at most; any other error ends the
    // loop at once.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        // Eight hexadecimal digits padded with zeros: a random 255 turns "C:\a\b.txt" into
        // "C:\a\b.txt.000000ff.tmp".
        temporary = (target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')))
                        .toStdWString();
        // CREATE_NEW refuses an existing name, so no other file is overwritten, and share mode 0
        // keeps other programs from opening the file while it is written.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) fail(path, bytes.size(), GetLastError());

    bool written = true;
    // Empty input skips the loop and still leaves an empty file to move into place.
    for (qsizetype done = 0; written && done < bytes.size();) {
        // WriteFile takes a 32-bit length, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three calls.
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        DWORD count = 0;
        written = WriteFile(file, bytes.constData() + done, chunk, &count, nullptr) && count == chunk;
        done += count;
    }
    written = written && FlushFileBuffers(file);
    // Read before CloseHandle, which may set an error code of its own.
    const DWORD write_error = written ? ERROR_SUCCESS : GetLastError();
    // The handle is closed on both paths, since with share mode 0 an open handle would block the
    // deletion as well as the move.
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temporary.c_str());
        fail(path, bytes.size(), write_error);
    }

    // The move returns an error code, with 0 for success; on failure the temporary file is deleted
    // before fail probes the folder.
    const std::wstring final_name = target.toStdWString();
    // Tried again for a moment while a virus scanner reads the new file.
    if (const DWORD move_error = platform::move_file_retrying(temporary.c_str(), final_name.c_str(),
                                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        fail(path, bytes.size(), move_error);
    }
}

#else

void write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The order matters: commit() runs only after the open and a complete write. Without it the
    // destructor of QSaveFile drops its temporary file and leaves the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file_write_error_text(path, bytes.size(), file.errorString()).toStdString());
}

#endif

}  // namespace varnolek::utils
