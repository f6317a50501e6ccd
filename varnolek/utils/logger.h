// The process-wide logger: a coloured console sink and daily log files.
#pragma once

#include "varnolek/utils/clock.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
namespace details {
struct log_msg;
}
}  // namespace spdlog

namespace varnolek::utils {

enum class LogLevel { Trace = 5, Debug = 10, Info = 20, Success = 25, Warning = 30, Error = 40, Critical = 50 };

// The level of an exact upper-case name ("TRACE" … "CRITICAL"); nothing for any other text.
std::optional<LogLevel> parse_log_level(const QString& name);
// "TRACE" … "CRITICAL".
const char* log_level_name(LogLevel level);

// Removes every sink, then attaches the console sink (standard error, ANSI colours) and the daily
// file sink in `log_dir` (created when missing), both at `level`, and logs "Logger initialized".
// Throws std::invalid_argument for an unknown level name (after the sinks were removed) and
// std::runtime_error when the day file cannot be opened.
std::shared_ptr<spdlog::logger> setup_logger(const QString& log_dir, const QString& level = QStringLiteral("DEBUG"));

// Sends Qt's own messages of warning level and up (qWarning → WARNING, qCritical → ERROR, qFatal →
// CRITICAL) to the process logger, so that they reach the day file, and no longer to Qt's own
// output; Qt's debug and info messages go on as before. Returns the handler it replaced.
QtMessageHandler install_qt_message_handler();

// The process-wide logger as it stands (before set-up: one console sink at DEBUG).
std::shared_ptr<spdlog::logger> process_logger();

// Returns the process logger to its state before set-up, closing the day file. For tests.
void reset_logger();

// One record from `file` (the source path), `function` and `line`, stamped with utils::now().
// Never throws: a record that a sink cannot write is reported on standard error and dropped.
void log_message(LogLevel level, std::string_view message, const char* file, const char* function, int line);
void log_message(LogLevel level, const QString& message, const char* file, const char* function, int line);
inline void log_message(LogLevel level, const char* message, const char* file, const char* function, int line) {
    log_message(level, std::string_view(message), file, function, line);
}

// One record as the sinks see it.
struct LogRecord {
    LogLevel level = LogLevel::Info;
    LocalDateTime time;
    QString module;  // dotted name from the source path: ".../varnolek/core/backup.cpp" → "varnolek.core.backup"
    QString function;
    int line = 0;
    QString message;
};

// Decodes a record that reached a sink of the process logger (for extra sinks such as a test's).
LogRecord decode_record(const spdlog::details::log_msg& msg);

// The dotted module name of a source path.
QString module_name(std::string_view source_path);

// The exact lines the two sinks write: the file line ends in CRLF, the console line is coloured.
std::string format_file_line(const LogRecord& record);
std::string format_console_line(const LogRecord& record);

}  // namespace varnolek::utils

#define VARNOLEK_LOG(level, message) \
    ::varnolek::utils::log_message((level), (message), __FILE__, __func__, __LINE__)
#define LOG_DEBUG(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Debug, message)
#define LOG_INFO(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Info, message)
#define LOG_WARNING(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Warning, message)
#define LOG_ERROR(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Error, message)
