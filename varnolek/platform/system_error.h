// Texts of the system's error codes and of file-system errors for log lines, built from wide forms.
#pragma once

#include <QString>

#include <exception>
#include <filesystem>
#include <system_error>

namespace varnolek::platform {

// The system's own text for an error code, with the code: "Access is denied. (error 5)". On Windows
// `code` is a Win32 error code and its text comes from FormatMessageW; elsewhere an errno value.
QString system_error_text(unsigned long code);

// The text of an error code of the system or generic category, the same way.
QString error_code_text(const std::error_code& error);

// The text of a file-system error for a log line: its code's text and its paths, taken from their
// wide form: "Permission denied (error 13): /data/VARNOLEK". Never what(), which Visual Studio's
// library writes in the ANSI code page, so a Turkish path would come out mangled.
QString filesystem_error_text(const std::filesystem::filesystem_error& error);

// The text of any error for a log line or a box: filesystem_error_text for a file-system error,
// what() read as UTF-8 for every other one.
QString exception_text(const std::exception& error);

}  // namespace varnolek::platform
