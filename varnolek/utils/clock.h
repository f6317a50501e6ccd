// Local wall-clock times with microseconds, and the process clock that tests can replace.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>

namespace varnolek::utils {

// A local date and time without a time zone, to the microsecond. Stored as text of
// 26 characters "YYYY-MM-DD HH:MM:SS.ffffff"; QDateTime alone only reaches milliseconds.
class LocalDateTime {
public:
    LocalDateTime() = default;
    LocalDateTime(QDate date, QTime time, int microsecond = 0);
    LocalDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int microsecond = 0);

    // Microseconds since 1970-01-01 00:00:00 of the same (zone-less) calendar.
    static LocalDateTime from_epoch_microseconds(std::int64_t us);
    std::int64_t epoch_microseconds() const { return us_; }

    // Local time of a moment on the system's time line.
    static LocalDateTime from_system(std::chrono::system_clock::time_point tp);
    // Reads "YYYY-MM-DD HH:MM:SS[.f…]" (also with "T") and "YYYY-MM-DD"; nothing on any other text.
    static std::optional<LocalDateTime> parse(const QString& text);

    QDate date() const;
    QTime time() const;  // to the millisecond
    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;

    // "YYYY-MM-DD HH:MM:SS.ffffff", always 26 characters.
    QString to_storage_string() const;
    // "YYYY-MM-DDTHH:MM:SS.ffffff", or without the fraction when it is zero (Python's isoformat).
    QString isoformat() const;
    // strftime-like: %Y %m %d %H %M %S %f %y %%; other characters are copied.
    QString strftime(const QString& format) const;
    QDateTime to_qdatetime() const;  // local time, milliseconds

    LocalDateTime operator+(std::chrono::microseconds d) const { return from_epoch_microseconds(us_ + d.count()); }
    LocalDateTime operator-(std::chrono::microseconds d) const { return from_epoch_microseconds(us_ - d.count()); }
    std::chrono::microseconds operator-(const LocalDateTime& other) const {
        return std::chrono::microseconds(us_ - other.us_);
    }
    auto operator<=>(const LocalDateTime&) const = default;

private:
    std::int64_t us_ = 0;
};

// The source of "now" for everything that stamps or compares local times.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    LocalDateTime now() const override;
};

// The process clock (the system clock unless a test has put another in place).
const Clock& clock();
LocalDateTime now();
// Replaces the process clock; nullptr restores the system clock. The caller keeps ownership.
void set_clock(const Clock* clock);

}  // namespace varnolek::utils
