#include "varnolek/utils/file_output.h"

#include "varnolek/platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include "varnolek/platform/move_retry.h"

#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace varnolek::utils {

QString file_write_reason(const QString& path, qint64 bytes_needed, const QString& system_reason) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir()) return QStringLiteral("Klasör bulunamadı.");
    if ((target.exists() && !target.isWritable()) || !folder_accepts_new_files(folder.absoluteFilePath()))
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

bool folder_accepts_new_files(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".varnolek_write_test_XXXXXX")));
    return probe.open();  // removed again when `probe` goes
}

QString file_in_use_text() { return QStringLiteral("Dosya başka bir programda açık olabilir; kapatıp tekrar deneyin."); }

std::optional<QString> replace_failure_reason(unsigned long windows_error, bool target_exists, bool target_writable,
                                              bool folder_writable) {
    if (target_exists && !target_writable) return std::nullopt;
    if (windows_error == windows_error::SHARING_VIOLATION || windows_error == windows_error::LOCK_VIOLATION)
        return file_in_use_text();
    // Replacing needs the right to delete the old file, which a program holding it open withholds.
    if (windows_error == windows_error::ACCESS_DENIED && target_exists && folder_writable) return file_in_use_text();
    return std::nullopt;
}

namespace {

QString random_suffix() {
    return QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

#ifdef _WIN32

bool is_disk_full(unsigned long code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

// The file that is replaced: the target itself (MoveFileEx replaces a link, as Explorer would).
QString file_replaced(const QString& target) {
    return QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
}

// The sentence of a failure with the system's error `code`: a full disk, a file that another
// program holds open, or what file_write_reason finds.
QString failure_sentence(const QString& target, qint64 size, unsigned long code) {
    const QString head = QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(target) + QLatin1Char('\n');
    if (is_disk_full(code)) return head + QString::fromUtf8(DISK_FULL);
    const QFileInfo info(target);
    if (const std::optional<QString> held = replace_failure_reason(code, info.exists(), info.isWritable(),
                                                                   folder_accepts_new_files(info.absolutePath())))
        return head + *held;
    return file_write_error_text(target, size, platform::system_error_text(code));
}

// The one step that gives a whole temporary file the target's name: one move that replaces an
// older file, tried again for a moment while a virus scanner reads the new file. Returns the
// system's error code, 0 when it is done.
unsigned long move_into_place(const QString& temporary, const QString& target) {
    const std::wstring from = temporary.toStdWString();
    const std::wstring to = target.toStdWString();
    return platform::move_file_retrying(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

#else

bool is_disk_full(unsigned long code) { return code == ENOSPC || code == EDQUOT; }

// The file that is replaced: the target, or the file that its link names (renaming over the link
// would cut it, and the file it names would keep the old content).
QString file_replaced(const QString& target) {
    QFileInfo info(target);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

QString failure_sentence(const QString& target, qint64 size, unsigned long code) {
    if (is_disk_full(code))
        return QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(target) + QLatin1Char('\n') +
               QString::fromUtf8(DISK_FULL);
    return file_write_error_text(target, size, platform::system_error_text(code));
}

unsigned long move_into_place(const QString& temporary, const QString& target) {
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0) return 0;
    return unsigned(errno);
}

#endif

}  // namespace

AtomicFile::AtomicFile(const QString& target) : target_(target) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::fail(unsigned long code) {
    if (failure_) return;  // the first failure is the cause
    failure_ = code;
    setErrorString(platform::system_error_text(code));
}

QString AtomicFile::system_error() const {
    return failure_ ? platform::system_error_text(*failure_) : QString();
}

QString AtomicFile::failure_text() const { return failure_ ? failure_sentence(target_, attempted_, *failure_) : QString(); }

bool AtomicFile::open_for_writer_by_name() {
    if (!open(WriteOnly)) return false;
    close_handle();
    QIODevice::close();  // nothing goes through the device
    by_name_ = true;
    return true;
}

bool AtomicFile::open(OpenMode mode) {
    if (isOpen() || !temporary_.isEmpty() || committed_ || (mode & ~Unbuffered) != WriteOnly) return false;
    final_ = file_replaced(target_);
#ifdef _WIN32
    for (int attempt = 0; attempt < 16 && handle_ == nullptr; ++attempt) {
        const QString name = final_ + random_suffix();
        const std::wstring wide = name.toStdWString();
        const HANDLE file =
            CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = file;
            temporary_ = name;
        } else if (GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (handle_ == nullptr) {
        fail(GetLastError());
        return false;
    }
#else
    // A rename would replace a file marked read-only; that file is not ours to replace (Windows
    // refuses the same move).
    if (const QFileInfo existing(final_); existing.exists() && !existing.isWritable()) {
        fail(EACCES);
        return false;
    }
    const QString folder = QFileInfo(final_).absolutePath();
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        QString name = final_ + random_suffix();
        int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENAMETOOLONG) {  // a name near the limit leaves no room for the suffix
            name = QDir(folder).filePath(QStringLiteral(".varnolek") + random_suffix());
            fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        fail(unsigned(errno));
        return false;
    }
    // A replaced file keeps who may read and write it.
    struct stat existing {};
    if (::stat(QFile::encodeName(final_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
#endif
    return QIODevice::open(WriteOnly | Unbuffered);
}

// Small writes (an XML writer's) gather in the buffer; a large one goes to the file at once.
qint64 AtomicFile::writeData(const char* data, qint64 size) {
    attempted_ += size;
    if (failure_) return -1;
    if (buffer_.size() + size <= WRITE_BUFFER) {
        buffer_.append(data, size);
        if (buffer_.size() == WRITE_BUFFER && !flush_buffer()) return -1;
        return size;
    }
    if (!flush_buffer() || !write_out(data, size)) return -1;
    return size;
}

bool AtomicFile::flush_buffer() {
    if (buffer_.isEmpty()) return !failure_;
    const bool written = write_out(buffer_.constData(), buffer_.size());
    buffer_.clear();
    return written;
}

bool AtomicFile::write_out(const char* data, qint64 size) {
    if (failure_) return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 chunk = std::min<qint64>(size - done, qint64(1) << 30);
#ifdef _WIN32
        DWORD count = 0;
        if (!WriteFile(handle_, data + done, DWORD(chunk), &count, nullptr)) {
            fail(GetLastError());
            return false;
        }
        const qint64 n = count;
#else
        const ssize_t n = ::write(fd_, data + done, std::size_t(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(unsigned(errno));
            return false;
        }
#endif
        if (n == 0) {  // no progress and no error: the disk takes nothing more
#ifdef _WIN32
            fail(ERROR_DISK_FULL);
#else
            fail(ENOSPC);
#endif
            return false;
        }
        done += n;
    }
    return true;
}

void AtomicFile::reopen() {
#ifdef _WIN32
    const std::wstring wide = temporary_.toStdWString();
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(GetLastError());
    else
        handle_ = file;
#else
    fd_ = ::open(QFile::encodeName(temporary_).constData(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail(unsigned(errno));
#endif
}

void AtomicFile::close_handle() noexcept {
#ifdef _WIN32
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

void AtomicFile::commit() {
    if (committed_) return;
    flush_buffer();
    if (!failure_ && by_name_) reopen();
#ifdef _WIN32
    if (!failure_ && handle_ == nullptr) fail(ERROR_INVALID_HANDLE);  // never opened
    // The flush is where a disk that accepted the writes into its cache may still refuse them.
    if (!failure_ && !FlushFileBuffers(handle_)) fail(GetLastError());
    if (!failure_) {
        const bool closed = CloseHandle(handle_);
        handle_ = nullptr;
        if (!closed) fail(GetLastError());
    }
#else
    if (!failure_ && fd_ < 0) fail(EBADF);  // never opened
    // The flush is where a file system that accepted the writes into its cache may still refuse
    // them (a network share, a quota); one that cannot flush at all is no failure.
    if (!failure_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP) fail(unsigned(errno));
    if (!failure_) {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail(unsigned(errno));
    }
#endif
    if (!failure_) {
        if (const unsigned long code = move_into_place(temporary_, final_); code != 0) {
            fail(code);
        } else {
            temporary_.clear();
            committed_ = true;
            QIODevice::close();
            return;
        }
    }
    // The temporary file goes first, so that the reason judges the disk as the target finds it.
    discard();
    throw std::runtime_error(failure_text().toStdString());
}

void AtomicFile::discard() noexcept {
    buffer_.clear();
    close_handle();
    if (!temporary_.isEmpty()) {
#ifdef _WIN32
        DeleteFileW(temporary_.toStdWString().c_str());
#else
        ::unlink(QFile::encodeName(temporary_).constData());
#endif
        temporary_.clear();
    }
    if (isOpen()) QIODevice::close();
}

QString c_library_failure_text(const QString& path, int error_number, const QString& library_reason) {
    if (error_number == ENOSPC)
        return QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(path) + QLatin1Char('\n') +
               QString::fromUtf8(DISK_FULL);
    if (error_number == 0) return file_write_error_text(path, 1, library_reason);
    return file_write_error_text(path, 1,
                                 QStringLiteral("%1 (error %2)")
                                     .arg(QString::fromStdString(std::generic_category().message(error_number)))
                                     .arg(error_number));
}

void write_file_atomic(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    file.commit();
}

void write_file_atomic(const QString& path, const std::function<void(QIODevice&)>& produce) {
    AtomicFile file(path);
    if (file.open(QIODevice::WriteOnly)) produce(file);
    file.commit();
}

}  // namespace varnolek::utils
