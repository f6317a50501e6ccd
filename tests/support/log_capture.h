// Reading back what was logged: the real logger set up in a temporary folder, plus a sink that keeps records.
#pragma once

#include "varnolek/utils/logger.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace varnolek::testing {

class CaptureSink;

// While it lives, the process logger writes as in production (console and day files in log_dir())
// at `level`, and every record that passes the level is also kept in memory. Records logged by
// the set-up itself ("Logger initialized") are only in the file. On destruction the logger returns
// to its state before set-up.
class LogCapture {
public:
    explicit LogCapture(const QString& level = QStringLiteral("DEBUG"));
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString log_dir() const { return dir_.path(); }

    std::vector<utils::LogRecord> records() const;
    QStringList messages() const;
    QStringList messages(utils::LogLevel level) const;
    // True when any kept message holds `fragment`.
    bool contains(const QString& fragment) const;
    void clear();

    // The day files' contents, oldest first, exactly as written (CRLF line ends).
    QString file_text() const;

private:
    QTemporaryDir dir_;
    std::shared_ptr<CaptureSink> sink_;
};

// The day files of `log_dir` as written, oldest first (CRLF line ends).
QString day_files_text(const QString& log_dir);
// The messages of the day files of `log_dir`, in order: each line without its time, level and place.
QStringList day_file_messages(const QString& log_dir);

// While it lives, Qt's own warnings go to the process logger as the program sends them (so that a
// LogCapture sees them); the handler before it comes back at its end.
class QtMessagesLogged {
public:
    QtMessagesLogged() : replaced_(utils::install_qt_message_handler()) {}
    ~QtMessagesLogged() { qInstallMessageHandler(replaced_); }
    QtMessagesLogged(const QtMessagesLogged&) = delete;
    QtMessagesLogged& operator=(const QtMessagesLogged&) = delete;

private:
    QtMessageHandler replaced_;
};

// A gtest fixture with the logger captured at DEBUG.
class LogCaptureTest : public ::testing::Test {
protected:
    LogCapture logs;
};

}  // namespace varnolek::testing
