#include "varnolek/utils/logger.h"

#include "varnolek/utils/file_output.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

#ifdef _WIN32
#include "varnolek/platform/system_error.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#ifndef VARNOLEK_SOURCE_ROOT
#define VARNOLEK_SOURCE_ROOT ""
#endif

namespace varnolek::utils {

namespace {

// spdlog's level type has a fixed int base, so it carries our severities (5 … 50) unchanged;
// only our own sinks read it, and each filters by severity itself.
spdlog::level::level_enum to_spdlog(LogLevel level) { return static_cast<spdlog::level::level_enum>(int(level)); }

struct LevelInfo {
    LogLevel level;
    const char* name;
    const char* colour;  // ANSI sequence for the level field and the message on the console
};

constexpr LevelInfo LEVELS[] = {
    {LogLevel::Trace, "TRACE", "\x1b[36m\x1b[1m"},     {LogLevel::Debug, "DEBUG", "\x1b[34m\x1b[1m"},
    {LogLevel::Info, "INFO", "\x1b[1m"},               {LogLevel::Success, "SUCCESS", "\x1b[32m\x1b[1m"},
    {LogLevel::Warning, "WARNING", "\x1b[33m\x1b[1m"}, {LogLevel::Error, "ERROR", "\x1b[31m\x1b[1m"},
    {LogLevel::Critical, "CRITICAL", "\x1b[41m\x1b[1m"},
};

constexpr const char* RESET = "\x1b[0m";
constexpr const char* GREEN = "\x1b[32m";
constexpr const char* CYAN = "\x1b[36m";

const LevelInfo& level_info(int severity) {
    for (const auto& l : LEVELS)
        if (int(l.level) == severity) return l;
    return LEVELS[2];
}

// One record in the sinks' terms, without copies of its texts.
struct Raw {
    int severity;
    LocalDateTime time;
    std::string module;
    std::string_view function;
    int line;
    std::string_view message;
};

// Record times are local wall-clock times of utils::clock(); they ride in spdlog's time point as
// zone-less epoch microseconds, so a test clock decides what the sinks see.
spdlog::log_clock::time_point encode_time(const LocalDateTime& t) {
    return spdlog::log_clock::time_point(
        std::chrono::duration_cast<spdlog::log_clock::duration>(std::chrono::microseconds(t.epoch_microseconds())));
}

LocalDateTime decode_time(spdlog::log_clock::time_point tp) {
    return LocalDateTime::from_epoch_microseconds(
        std::chrono::duration_cast<std::chrono::microseconds>(tp.time_since_epoch()).count());
}

std::string module_of(std::string_view path);

Raw raw_of(const spdlog::details::log_msg& msg) {
    return Raw{int(msg.level),
               decode_time(msg.time),
               module_of(msg.source.filename ? std::string_view(msg.source.filename) : std::string_view()),
               msg.source.funcname ? std::string_view(msg.source.funcname) : std::string_view(),
               msg.source.line,
               std::string_view(msg.payload.data(), msg.payload.size())};
}

std::string module_of(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string root(VARNOLEK_SOURCE_ROOT);
    for (char& c : root)
        if (c == '\\') c = '/';
    if (!root.empty() && p.size() > root.size() && p.compare(0, root.size(), root) == 0) {
        p.erase(0, root.size());
    } else {
        // Built elsewhere: keep the path from its last "varnolek" folder on. A path relative to the
        // build folder (a compiler cache with a base folder passes such paths) is kept whole.
        const std::size_t at = p.rfind("/varnolek/");
        if (at != std::string::npos) {
            p.erase(0, at + 1);
        } else if (p.rfind("../", 0) == 0 || p.rfind("./", 0) == 0) {
            while (p.rfind("../", 0) == 0 || p.rfind("./", 0) == 0) p.erase(0, p.find('/') + 1);
        } else if (p.rfind("varnolek/", 0) != 0) {
            p.erase(0, p.rfind('/') + 1);  // npos + 1 == 0 keeps a bare name whole
        }
    }
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    const std::size_t slash = p.rfind('/');
    const std::size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
    for (char& c : p)
        if (c == '/') c = '.';
    return p;
}

std::string time_text(const LocalDateTime& t, bool millis) {
    const QDate d = t.date();
    std::string s = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", d.year(), d.month(), d.day(), t.hour(),
                                t.minute(), t.second());
    if (millis) s += fmt::format(".{:03d}", t.microsecond() / 1000);
    return s;
}

std::string file_line(const Raw& r) {
    return fmt::format("{} | {:<8} | {}:{}:{} | {}\r\n", time_text(r.time, true), level_info(r.severity).name,
                       r.module, r.function, r.line, r.message);
}

std::string console_line(const Raw& r) {
    const LevelInfo& l = level_info(r.severity);
    return fmt::format("{g}{t}{x} | {c}{lvl:<8}{x} | {cy}{m}{x}:{cy}{f}{x}:{cy}{n}{x} | {c}{msg}{x}\n",
                       fmt::arg("g", GREEN), fmt::arg("t", time_text(r.time, false)), fmt::arg("x", RESET),
                       fmt::arg("c", l.colour), fmt::arg("lvl", l.name), fmt::arg("cy", CYAN),
                       fmt::arg("m", r.module), fmt::arg("f", r.function), fmt::arg("n", r.line),
                       fmt::arg("msg", r.message));
}

// Writes each record whole to standard error under its own lock, flushed before returning.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ConsoleSink(int min_severity) : min_severity_(min_severity) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const Raw r = raw_of(msg);
        if (r.severity < min_severity_) return;
        const std::string line = console_line(r);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    void flush_() override { std::fflush(stderr); }

private:
    int min_severity_;
};

QString day_file_name(const QDate& date) {
    return QStringLiteral("varnolek_%1.log").arg(date.toString(QStringLiteral("yyyy-MM-dd")));
}

LocalDateTime next_midnight(const LocalDateTime& t) { return LocalDateTime(t.date().addDays(1), QTime(0, 0)); }

void report(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "varnolek logger: %s\n", utf8.constData());
    std::fflush(stderr);
}

// The ZIP archive (deflate) holding `data` as the one member `member_name`, as bytes.
QByteArray zip_one_member(const QByteArray& data, const QString& member_name, time_t mtime) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (out == nullptr) throw std::runtime_error("cannot create archive buffer");
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(out);
        throw std::runtime_error(zip_error_strerror(&error));
    }
    zip_source_keep(out);
    auto fail = [&](const char* what) {
        const std::string message = fmt::format("{}: {}", what, zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(out);
        throw std::runtime_error(message);
    };
    zip_source_t* member = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (member == nullptr) fail("cannot read log file");
    const QByteArray name = member_name.toUtf8();
    const zip_int64_t index = zip_file_add(archive, name.constData(), member, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(member);
        fail("cannot add log file");
    }
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) fail("cannot set compression");
    zip_file_set_mtime(archive, zip_uint64_t(index), mtime, 0);
    if (zip_close(archive) != 0) fail("cannot write archive");

    QByteArray bytes;
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(out, bytes.data(), st.size);
        zip_source_close(out);
        if (n != zip_int64_t(st.size)) bytes.clear();
    }
    zip_source_free(out);
    if (bytes.isEmpty()) throw std::runtime_error("cannot read archive buffer");
    return bytes;
}

// Opens `file` on `path` so that every write lands at its end, also while another process
// appends to it: the program restarting after a restore, or a second start, writes while the first
// one still does. Returns the failure's text. On Windows QFile's Append seeks to the end once at
// open and then writes at its own position, so the two would overwrite each other's lines; a
// handle opened with FILE_APPEND_DATA alone writes each record at the end of the file.
std::optional<QString> open_for_appending(QFile& file, const QString& path) {
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Shared for deletion too: the day's rotation in another process removes the file it zipped.
    const HANDLE handle = CreateFileW(native.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return platform::system_error_text(GetLastError());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (fd == -1) {
        CloseHandle(handle);
        return QStringLiteral("cannot make a file descriptor of the log file's handle");
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        _close(fd);
        return reason;
    }
    return std::nullopt;
#else
    // O_APPEND: the system puts every write at the end.
    file.setFileName(path);
    if (!file.open(mode)) return file.errorString();
    return std::nullopt;
#endif
}

// Day files of the logs folder: "varnolek_YYYY-MM-DD.log", appended to, rotated at the first
// record after local midnight into a ZIP of the same name plus ".zip", kept 30 days.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    DailyFileSink(QString log_dir, int min_severity) : dir_(std::move(log_dir)), min_severity_(min_severity) {
        if (!QDir().mkpath(dir_)) throw std::runtime_error("cannot create log folder: " + dir_.toStdString());
        open_for(utils::now());
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const Raw r = raw_of(msg);
        if (r.severity < min_severity_) return;
        if (r.time >= next_rotation_) rotate(r.time);
        const std::string line = file_line(r);
        if (!file_.isOpen() || file_.write(line.data(), qint64(line.size())) != qint64(line.size()))
            throw spdlog::spdlog_ex("cannot write log file " + path_.toStdString() + ": " +
                                    file_.errorString().toStdString());
        file_.flush();
    }
    void flush_() override { file_.flush(); }

private:
    void open_for(const LocalDateTime& t) {
        file_.close();
        path_ = QDir(dir_).filePath(day_file_name(t.date()));
        if (const std::optional<QString> failure = open_for_appending(file_, path_))
            throw std::runtime_error("cannot open log file " + path_.toStdString() + ": " +
                                     failure->toStdString());
        next_rotation_ = next_midnight(t);
    }

    void rotate(const LocalDateTime& moment) {
        const QString closed = path_;
        file_.close();
        try {
            compress(closed);
        } catch (const std::exception& e) {
            // The day file stays as it is: nothing of the log is lost.
            report(QStringLiteral("cannot compress %1: %2").arg(closed, QString::fromUtf8(e.what())));
        }
        remove_expired(moment);
        open_for(moment);
    }

    // A name not yet taken: "<file>.zip", else "<file>.1.zip", "<file>.2.zip" …
    static QString free_archive_name(const QString& file) {
        QString name = file + QStringLiteral(".zip");
        for (int n = 1; QFileInfo::exists(name); ++n) name = QStringLiteral("%1.%2.zip").arg(file).arg(n);
        return name;
    }

    static void compress(const QString& path) {
        QFile in(path);
        if (!in.exists()) return;
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(in.errorString().toStdString());
        const QByteArray data = in.readAll();
        const QDateTime modified = QFileInfo(in).lastModified();
        in.close();
        const QByteArray archive = zip_one_member(data, QFileInfo(path).fileName(), time_t(modified.toSecsSinceEpoch()));

        // The atomic writer: on Windows it waits for a virus scanner that reads the new archive.
        write_file_atomic(free_archive_name(path), archive);
        if (!QFile::remove(path)) report(QStringLiteral("cannot remove %1 after compressing it").arg(path));
    }

    void remove_expired(const LocalDateTime& moment) {
        static const QRegularExpression pattern(QStringLiteral("^varnolek_.*\\.log(\\..*)?$"));
        const LocalDateTime limit = moment - std::chrono::hours(24 * 30);
        const QFileInfoList entries = QDir(dir_).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            if (!pattern.match(entry.fileName()).hasMatch()) continue;
            const LocalDateTime modified = LocalDateTime::from_system(
                std::chrono::system_clock::time_point(std::chrono::milliseconds(entry.lastModified().toMSecsSinceEpoch())));
            if (modified <= limit && !QFile::remove(entry.filePath()))
                report(QStringLiteral("cannot remove old log file %1").arg(entry.filePath()));
        }
    }

    QString dir_;
    int min_severity_;
    QString path_;  // the day file's (a QFile opened on a descriptor has no name)
    QFile file_;
    LocalDateTime next_rotation_;
};

std::mutex logger_mutex;
std::shared_ptr<spdlog::logger> current_logger;
std::atomic<int> lowest_severity{int(LogLevel::Debug)};

QtMessageHandler previous_qt_handler = nullptr;

void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogLevel level = LogLevel::Warning;
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            if (previous_qt_handler != nullptr) previous_qt_handler(type, context, message);
            return;
        case QtWarningMsg:
            level = LogLevel::Warning;
            break;
        case QtCriticalMsg:
            level = LogLevel::Error;
            break;
        case QtFatalMsg:
            level = LogLevel::Critical;
            break;
    }
    // Qt's records carry no source path of ours: their module is "qt", their category leads the text.
    const char* category = context.category ? context.category : "default";
    const QString text = qstrcmp(category, "default") == 0 ? message
                                                           : QStringLiteral("[%1] %2").arg(QString::fromUtf8(category), message);
    log_message(level, text, "qt", context.function ? context.function : "", context.line);
}

std::shared_ptr<spdlog::logger> make_default_logger() {
    auto logger = std::make_shared<spdlog::logger>("varnolek", std::make_shared<ConsoleSink>(int(LogLevel::Debug)));
    logger->set_level(spdlog::level::trace);
    return logger;
}

std::shared_ptr<spdlog::logger> logger_locked() {
    if (!current_logger) current_logger = make_default_logger();
    return current_logger;
}

}  // namespace

std::optional<LogLevel> parse_log_level(const QString& name) {
    for (const auto& l : LEVELS)
        if (name == QLatin1String(l.name)) return l.level;
    return std::nullopt;
}

const char* log_level_name(LogLevel level) { return level_info(int(level)).name; }

std::shared_ptr<spdlog::logger> setup_logger(const QString& log_dir, const QString& level) {
    // The sinks are replaced by installing a new logger object, so that a record logged by another
    // thread meanwhile goes whole to the old sinks or to the new ones.
    auto install = [](std::shared_ptr<spdlog::logger> logger, int min) {
        std::lock_guard lock(logger_mutex);
        current_logger = std::move(logger);
        lowest_severity = min;
    };
    auto logger = std::make_shared<spdlog::logger>("varnolek");
    logger->set_level(spdlog::level::trace);
    const std::optional<LogLevel> min = parse_log_level(level);
    if (!min) {
        // Every sink is gone before the level is found unknown.
        install(logger, int(LogLevel::Trace));
        throw std::invalid_argument(fmt::format("Level '{}' does not exist", level.toStdString()));
    }
    logger->sinks().push_back(std::make_shared<ConsoleSink>(int(*min)));
    try {
        logger->sinks().push_back(std::make_shared<DailyFileSink>(log_dir, int(*min)));
    } catch (...) {
        install(logger, int(*min));  // the console sink stays, as it was attached first
        throw;
    }
    install(logger, int(*min));
    LOG_INFO("Logger initialized");
    return logger;
}

QtMessageHandler install_qt_message_handler() {
    const QtMessageHandler replaced = qInstallMessageHandler(qt_message_handler);
    if (replaced != qt_message_handler) previous_qt_handler = replaced;
    return replaced;
}

std::shared_ptr<spdlog::logger> process_logger() {
    std::lock_guard lock(logger_mutex);
    return logger_locked();
}

void reset_logger() {
    std::lock_guard lock(logger_mutex);
    current_logger = make_default_logger();
    lowest_severity = int(LogLevel::Debug);
}

void log_message(LogLevel level, std::string_view message, const char* file, const char* function, int line) {
    if (int(level) < lowest_severity.load(std::memory_order_relaxed)) return;
    try {
        const auto logger = process_logger();
        logger->log(encode_time(utils::now()), spdlog::source_loc{file, line, function}, to_spdlog(level),
                    spdlog::string_view_t(message.data(), message.size()));
    } catch (...) {
        // Logging never fails into its caller.
    }
}

void log_message(LogLevel level, const QString& message, const char* file, const char* function, int line) {
    if (int(level) < lowest_severity.load(std::memory_order_relaxed)) return;
    const QByteArray utf8 = message.toUtf8();
    log_message(level, std::string_view(utf8.constData(), size_t(utf8.size())), file, function, line);
}

LogRecord decode_record(const spdlog::details::log_msg& msg) {
    const Raw r = raw_of(msg);
    return LogRecord{static_cast<LogLevel>(level_info(r.severity).level),
                     r.time,
                     QString::fromStdString(r.module),
                     QString::fromUtf8(r.function.data(), qsizetype(r.function.size())),
                     r.line,
                     QString::fromUtf8(r.message.data(), qsizetype(r.message.size()))};
}

QString module_name(std::string_view source_path) { return QString::fromStdString(module_of(source_path)); }

namespace {
template <typename Format>
std::string format_record(const LogRecord& record, Format format) {
    const std::string function = record.function.toStdString();
    const std::string message = record.message.toStdString();
    return format(Raw{int(record.level), record.time, record.module.toStdString(), function, record.line, message});
}
}  // namespace

std::string format_file_line(const LogRecord& record) { return format_record(record, file_line); }
std::string format_console_line(const LogRecord& record) { return format_record(record, console_line); }

}  // namespace varnolek::utils
