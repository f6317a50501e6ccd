// Moving a finished file into place, patient with a program that holds it for a moment: on Windows
// a virus scanner (Defender) or the search indexer opens a file just written to read it, and a
// move of that file fails for some milliseconds as if another program kept it open. SQLite's own
// Windows layer waits and tries again for the same reason; so do the moves here.
#pragma once

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace varnolek::platform {

// Whether a move that failed with this Windows error code may succeed a moment later: access
// denied, a sharing or a lock violation, the codes of a file that another program holds open.
bool may_be_held_for_a_moment(unsigned long windows_error);

// A failed move is tried again after pauses of 25 ms, 50 ms … 200 ms: nine tries over 0.9 s.
inline constexpr int MOVE_RETRIES = 8;
inline constexpr std::chrono::milliseconds MOVE_RETRY_STEP{25};

using Pause = std::function<void(std::chrono::milliseconds)>;

// Runs `move`, which returns 0 when it succeeded and else the Windows error code of its failure,
// until it succeeds, fails with an error that waiting does not mend, or MOVE_RETRIES more tries
// have failed; `pause` waits between tries (the thread sleeps when none is given). Returns the
// last try's result.
unsigned long retry_while_held(const std::function<unsigned long()>& move, const Pause& pause = {});

// Renames `from` to `to`, replacing a file of that name: std::filesystem::rename, and on Windows a
// move retried while the file is held. Throws std::filesystem::filesystem_error, or sets `error`.
void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::error_code& error) noexcept;

// Renames `from` to `to` where no file has that name, never replacing one: QFile::rename, and on
// Windows a move retried while the file is held. Returns whether the file now has its new name.
bool rename_to_free_name(const QString& from, const QString& to);

#ifdef _WIN32
// MoveFileExW(from, to, flags), retried while the file is held. Returns 0 or the last error code.
unsigned long move_file_retrying(const wchar_t* from, const wchar_t* to, unsigned long flags);
#endif

}  // namespace varnolek::platform
