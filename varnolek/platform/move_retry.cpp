/*
 * Moves files by running the system's rename inside a retry loop on Windows, and by a plain single
 * rename elsewhere. On Windows both kinds of move end in move_file_retrying, and its flags alone
 * decide whether a taken name is replaced or refused. Error codes stay plain numbers, with 0 for
 * success, until the last step turns them into an error_code, an exception or a bool.
 */
#include "varnolek/platform/move_retry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnolek::platform {

bool may_be_held_for_a_moment(unsigned long windows_error) {
    // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
    return windows_error == 5 || windows_error == 32 || windows_error == 33;
}

unsigned long retry_while_held(const std::function<unsigned long()>& move, const Pause& pause) {
    unsigned long result = move();
    // If `move` gives 32, 32, 0, the waits are 25 ms and 50 ms and the third try returns 0. A 2
    // (file not found) is returned after the first try with no wait.
    for (int retry = 1; retry <= MOVE_RETRIES && result != 0 && may_be_held_for_a_moment(result); ++retry) {
        const std::chrono::milliseconds wait = MOVE_RETRY_STEP * retry;
        if (pause) pause(wait);
        else std::this_thread::sleep_for(wait);
        result = move();
    }
    return result;
}

#ifdef _WIN32

unsigned long move_file_retrying(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    return retry_while_held([&]() -> unsigned long { return MoveFileExW(from, to, DWORD(flags)) ? 0 : GetLastError(); });
}

void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::error_code& error) noexcept {
    // MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of becoming a
    // copy that readers could see half done.
    const unsigned long code = move_file_retrying(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
    error = code == 0 ? std::error_code() : std::error_code(int(code), std::system_category());
}

bool rename_to_free_name(const QString& from, const QString& to) {
    const std::wstring source = QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath()).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(QFileInfo(to).absoluteFilePath()).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails with ERROR_ALREADY_EXISTS, at once.
    return move_file_retrying(source.c_str(), target.c_str(), 0) == 0;
}

#else

void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::error_code& error) noexcept {
    std::filesystem::rename(from, to, error);
}

bool rename_to_free_name(const QString& from, const QString& to) { return QFile::rename(from, to); }

#endif

void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    rename_replacing(from, to, error);
    if (error) throw std::filesystem::filesystem_error("rename", from, to, error);
}

}  // namespace varnolek::platform
