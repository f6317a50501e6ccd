// The process-wide logger: a coloured console sink and daily log files.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace varnolek::utils {

enum class LogLevel { Trace = 5, Debug = 10, Info = 20, Success = 25, Warning = 30, Error = 40, Critical = 50 };

// Attaches the console and the daily file sink at `level` (an upper-case level name) and logs
// "Logger initialized". Throws std::invalid_argument for an unknown level name and
// std::runtime_error when the day file cannot be opened.
std::shared_ptr<spdlog::logger> setup_logger(const QString& log_dir, const QString& level = QStringLiteral("DEBUG"));

// One record from `file` (the source path), `function` and `line`. Never throws.
void log_message(LogLevel level, std::string_view message, const char* file, const char* function, int line);
void log_message(LogLevel level, const QString& message, const char* file, const char* function, int line);
inline void log_message(LogLevel level, const char* message, const char* file, const char* function, int line) {
    log_message(level, std::string_view(message), file, function, line);
}

}  // namespace varnolek::utils

#define VARNOLEK_LOG(level, message) \
    ::varnolek::utils::log_message((level), (message), __FILE__, __func__, __LINE__)
#define LOG_DEBUG(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Debug, message)
#define LOG_INFO(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Info, message)
#define LOG_WARNING(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Warning, message)
#define LOG_ERROR(message) VARNOLEK_LOG(::varnolek::utils::LogLevel::Error, message)
