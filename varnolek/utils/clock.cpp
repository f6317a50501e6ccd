/*
 * Keeps a local date and time as one signed count of microseconds since 1970-01-01 and derives the
 * calendar parts from it by division. Building from parts, parsing and converting system time all
 * end in that count; the getters and the formatter split it again into a day number and a time of
 * day. The current time is read through one process-wide atomic pointer to a Clock, which starts
 * at the system clock.
 */
#include "varnolek/utils/clock.h"

#include <QRegularExpression>

#include <atomic>

namespace varnolek::utils {

namespace {

constexpr std::int64_t US_PER_SECOND = 1'000'000;
constexpr std::int64_t US_PER_DAY = 86'400LL * US_PER_SECOND;
const QDate EPOCH(1970, 1, 1);

// Rounds down where C++ division rounds toward zero, so that times before 1970 fall on the right
// day: -1 divided by a day's microseconds gives 0, lowered here to -1, which is 1969-12-31. `b`
// must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The result runs from 0 to one microsecond short of a day, also for negative counts: -1 gives
// 86,399,999,999, the last microsecond of 1969-12-31.
std::int64_t time_of_day_us(std::int64_t us) { return us - floor_div(us, US_PER_DAY) * US_PER_DAY; }

// `value` in decimal, zero-padded on the left to `width` characters. Reports format hundreds of
// thousands of times, so digits go straight into the text.
void append_padded(QString& out, std::int64_t value, int width) {
    if (value < 0) {
        out += QString::number(value).rightJustified(width, QLatin1Char('0'));
        return;
    }
    // A positive 64-bit number has at most 19 digits, so they fit. They are collected lowest first
    // and written out backwards; a value longer than `width` is not cut.
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out += QLatin1Char('0');
    while (n > 0) out += QChar(digits[--n]);
}

const SystemClock SYSTEM_CLOCK;
std::atomic<const Clock*> current_clock{&SYSTEM_CLOCK};

}  // namespace

// Takes hours, minutes and seconds from `time` but not its milliseconds: the whole fraction has to
// come in `microsecond`. Nothing is checked here, which is why parse() checks its parts first.
LocalDateTime::LocalDateTime(QDate date, QTime time, int microsecond) {
    const std::int64_t days = EPOCH.daysTo(date);
    const std::int64_t secs = time.hour() * 3600 + time.minute() * 60 + time.second();
    us_ = days * US_PER_DAY + secs * US_PER_SECOND + microsecond;
}

LocalDateTime::LocalDateTime(int year, int month, int day, int hour, int minute, int second, int microsecond)
    : LocalDateTime(QDate(year, month, day), QTime(hour, minute, second), microsecond) {}

LocalDateTime LocalDateTime::from_epoch_microseconds(std::int64_t us) {
    LocalDateTime t;
    t.us_ = us;
    return t;
}

LocalDateTime LocalDateTime::from_system(std::chrono::system_clock::time_point tp) {
    const std::int64_t utc_us =
        std::chrono::duration_cast<std::chrono::microseconds>(tp.time_since_epoch()).count();
    const std::int64_t utc_s = floor_div(utc_us, US_PER_SECOND);
    // The offset is the one in force at that very moment, so summer time is followed. When clocks
    // go back, two moments an hour apart give the same local time.
    const int offset = QDateTime::fromSecsSinceEpoch(utc_s).offsetFromUtc();
    return from_epoch_microseconds(utc_us + std::int64_t(offset) * US_PER_SECOND);
}

std::optional<LocalDateTime> LocalDateTime::parse(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    // A group left out of the text is captured as empty and read as 0, so "2024-03-05" means
    // midnight and "2024-03-05 14:30" has zero seconds.
    const int h = m.captured(4).toInt();
    const int mi = m.captured(5).toInt();
    const int s = m.captured(6).toInt();
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    // The digits are a decimal fraction, so they are filled up on the right: ".5" becomes
    // "500000", half a second, and not 5 microseconds.
    const int us = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    return LocalDateTime(date, QTime(h, mi, s), us);
}

QDate LocalDateTime::date() const { return EPOCH.addDays(floor_div(us_, US_PER_DAY)); }

// QTime holds no more than milliseconds; the rest is cut off, not rounded, so the time can't spill
// over into the next day.
QTime LocalDateTime::time() const {
    return QTime::fromMSecsSinceStartOfDay(int(time_of_day_us(us_) / 1000));
}

int LocalDateTime::hour() const { return int(time_of_day_us(us_) / (3600 * US_PER_SECOND)); }
int LocalDateTime::minute() const { return int(time_of_day_us(us_) / (60 * US_PER_SECOND) % 60); }
int LocalDateTime::second() const { return int(time_of_day_us(us_) / US_PER_SECOND % 60); }
int LocalDateTime::microsecond() const { return int(time_of_day_us(us_) % US_PER_SECOND); }

QString LocalDateTime::to_storage_string() const { return strftime(QStringLiteral("%Y-%m-%d %H:%M:%S.%f")); }

QString LocalDateTime::isoformat() const {
    return microsecond() == 0 ? strftime(QStringLiteral("%Y-%m-%dT%H:%M:%S"))
                              : strftime(QStringLiteral("%Y-%m-%dT%H:%M:%S.%f"));
}

QString LocalDateTime::strftime(const QString& format) const {
    int year = 0, month = 0, day = 0;
    date().getDate(&year, &month, &day);
    const std::int64_t of_day = time_of_day_us(us_);
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" at the very end has no letter after it and is copied as it stands, which also
        // keeps the read of the next character inside the text.
        if (c != QLatin1Char('%') || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const QChar f = format.at(++i);
        switch (f.unicode()) {
            case 'Y': append_padded(out, year, 4); break;
            case 'y': append_padded(out, year % 100, 2); break;
            case 'm': append_padded(out, month, 2); break;
            case 'd': append_padded(out, day, 2); break;
            case 'H': append_padded(out, of_day / (3600 * US_PER_SECOND), 2); break;
            case 'M': append_padded(out, of_day / (60 * US_PER_SECOND) % 60, 2); break;
            case 'S': append_padded(out, of_day / US_PER_SECOND % 60, 2); break;
            case 'f': append_padded(out, of_day % US_PER_SECOND, 6); break;
            case '%': out += QLatin1Char('%'); break;
            default: out += QLatin1Char('%'); out += f; break;
        }
    }
    return out;
}

QDateTime LocalDateTime::to_qdatetime() const { return QDateTime(date(), time()); }

LocalDateTime SystemClock::now() const { return LocalDateTime::from_system(std::chrono::system_clock::now()); }

// The atomic covers the pointer, not the clock behind it: a clock that has been replaced must stay
// alive while another thread may still use the reference returned here.
const Clock& clock() { return *current_clock.load(); }
LocalDateTime now() { return clock().now(); }
void set_clock(const Clock* c) { current_clock.store(c ? c : &SYSTEM_CLOCK); }

}  // namespace varnolek::utils
