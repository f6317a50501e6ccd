#include "varnolek/utils/logger.h"

#include <spdlog/spdlog.h>

#include <cstdio>

// Placeholder until the real sinks land: records go to standard error.
namespace varnolek::utils {

std::shared_ptr<spdlog::logger> setup_logger(const QString&, const QString&) { return spdlog::default_logger(); }

void log_message(LogLevel, std::string_view message, const char*, const char*, int) {
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}

void log_message(LogLevel level, const QString& message, const char* file, const char* function, int line) {
    const QByteArray utf8 = message.toUtf8();
    log_message(level, std::string_view(utf8.constData(), size_t(utf8.size())), file, function, line);
}

}  // namespace varnolek::utils
