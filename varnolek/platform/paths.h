// Where the program lies and where its data goes by default, and path conversions.
#pragma once

#include <QString>

#include <filesystem>

namespace varnolek::platform {

// Absolute folder of the running executable; works before any QCoreApplication exists.
QString executable_dir();

// The folder under which the default data folder is made. Windows: "PROGRAMDATA", or
// "C:\ProgramData" when it is not set. Elsewhere: "PROGRAMDATA" when set, else the user's
// generic data folder, so that no folder literally named "C:\ProgramData" appears.
// A variable set to the empty text gives the empty text (the data folder becomes relative).
QString default_data_root();

// `base` and `name` joined by one separator; an empty base gives `name` alone.
QString join_path(const QString& base, const QString& name);

// Conversions that keep non-ASCII names intact (wide strings on Windows, UTF-8 elsewhere).
std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

// An absolute Windows path in the form that passes the system's 260-character limit (MAX_PATH),
// for libraries that hand the path to the system as it is: from LONG_PATH_FROM characters on (room
// left for a temporary name beside it), "\\?\" before it ("\\?\UNC\" for a network path), its
// separators made backslashes and "." and ".." resolved, as that form takes a path literally.
// Shorter paths, relative ones and those already in that form come back unchanged. A text
// operation, the same on every platform.
inline constexpr int LONG_PATH_FROM = 240;
QString windows_long_path(const QString& path);

// `path` as a library that opens files itself (libzip) should get it: on Windows absolute, with
// windows_long_path applied; elsewhere unchanged.
QString long_path_form(const QString& path);

// Clears the read-only attribute of a file of the program's own before it is replaced or deleted:
// Windows refuses both for such a file. Elsewhere a file's mode does not stop either, and nothing
// is done. A missing file is no error.
void clear_read_only(const QString& path);

// Whether `name` names a Windows device whatever extension follows ("CON", "nul.txt", "COM1",
// "LPT²", "CONIN$"): such a file cannot be made on Windows, so names built from records refuse them.
bool is_reserved_device_name(const QString& name);

// `name` made into a file name that Windows accepts: each of * ? " < > | : \ / and every control
// character becomes "_", trailing dots and blanks are trimmed, a device name gets a leading "_",
// and nothing left gives "_". Meant for names suggested from records (barcodes, people, reports).
QString safe_file_name(const QString& name);

}  // namespace varnolek::platform
