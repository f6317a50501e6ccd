/*
 * Keeps log records in memory and reads the day files back as text. LogCapture sets up the process
 * logger in its own temporary folder and then attaches a CaptureSink; its queries filter copies of
 * that sink's records, while the file functions read only what has reached the disk. As the logger
 * is shared by the whole process, captures must not overlap.
 */
#include "tests/support/log_capture.h"

#include <QDir>
#include <QFile>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <stdexcept>

namespace varnolek::testing {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CaptureSink(int min_severity) : min_severity_(min_severity) {}

    std::vector<utils::LogRecord> records() {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so callers can loop over it while other threads log.
        return records_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

protected:
    // spdlog's base_sink calls this with mutex_ already held; locking it again here would
    // deadlock.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (int(msg.level) < min_severity_) return;
        records_.push_back(utils::decode_record(msg));
    }
    void flush_() override {}

private:
    int min_severity_;
    std::vector<utils::LogRecord> records_;
};

LogCapture::LogCapture(const QString& level) {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    // The level is checked before the set-up, so an unknown one throws with the process logger
    // untouched.
    const auto min = utils::parse_log_level(level);
    if (!min) throw std::invalid_argument("unknown log level");
    auto logger = utils::setup_logger(dir_.path(), level);
    sink_ = std::make_shared<CaptureSink>(int(*min));
    // The logger's sink list has no lock of its own, so no other thread may be logging at this
    // point.
    logger->sinks().push_back(sink_);
}

// Runs before the members are destroyed, so the logger is reset while its folder still exists.
LogCapture::~LogCapture() { utils::reset_logger(); }

std::vector<utils::LogRecord> LogCapture::records() const { return sink_->records(); }

QStringList LogCapture::messages() const {
    QStringList out;
    for (const auto& r : records()) out << r.message;
    return out;
}

QStringList LogCapture::messages(utils::LogLevel level) const {
    QStringList out;
    for (const auto& r : records())
        if (r.level == level) out << r.message;
    return out;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const auto& r : records())
        if (r.message.contains(fragment)) return true;
    return false;
}

void LogCapture::clear() { sink_->clear(); }

QString LogCapture::file_text() const { return day_files_text(dir_.path()); }

QString day_files_text(const QString& log_dir) {
    QString text;
    const QDir dir(log_dir);
    for (const QString& name : dir.entryList({QStringLiteral("varnolek_*.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text;
}

QStringList day_file_messages(const QString& log_dir) {
    QStringList messages;
    // Takes everything from the fourth field on, so a message may hold the separator itself: "t |
    // l | p | a | b" gives "a | b".
    for (const QString& line : day_files_text(log_dir).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        messages << line.section(QStringLiteral(" | "), 3);
    return messages;
}

}  // namespace varnolek::testing
