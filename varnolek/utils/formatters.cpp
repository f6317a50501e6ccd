/*
 * Turns optional dates, phone and service numbers, amounts, sizes and durations into display text,
 * without keeping any state between calls. An absent optional gives an empty string. Numbers are
 * first formatted by fmt, whose output does not depend on the locale, and format_currency then
 * puts in the Turkish separators by hand. Phone numbers and truncated texts are split into code
 * points first, so that a character made of two QChars is counted once and never cut in half.
 */
#include "varnolek/utils/formatters.h"

#include <fmt/format.h>

#include <stdexcept>

namespace varnolek::utils {

namespace {

QString from_std(const std::string& s) { return QString::fromStdString(s); }

// The code points of `text` as separate strings (a supplementary character is two QChars).
QStringList code_point_list(const QString& text) {
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bounds check comes before at(i + 1); a surrogate without its partner falls to the
        // else branch and stays as an entry of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out << text.mid(i, 2);
            ++i;
        } else {
            out << text.mid(i, 1);
        }
    }
    return out;
}

bool is_digit(const QString& code_point) {
    // Goes through UCS-4 because a digit outside the basic plane takes two QChars, neither of
    // which is a digit alone.
    const QList<uint> ucs4 = code_point.toUcs4();
    return !ucs4.isEmpty() && QChar::digitValue(char32_t(ucs4.front())) >= 0;
}

// Ten digits from `from` on as "ddd) ddd dd dd".
QString phone_groups(const QStringList& d, int from) {
    auto take = [&](int start, int n) { return QStringList(d.mid(from + start, n)).join(QString()); };
    return QStringLiteral("%1) %2 %3 %4").arg(take(0, 3), take(3, 3), take(6, 2), take(8, 2));
}

}  // namespace

QString format_datetime(const std::optional<LocalDateTime>& dt, const QString& format_str) {
    if (!dt) return QString();
    return dt->strftime(format_str);
}

QString format_date(const std::optional<LocalDateTime>& dt) { return format_datetime(dt, QStringLiteral("%d.%m.%Y")); }

QString format_time(const std::optional<LocalDateTime>& dt) { return format_datetime(dt, QStringLiteral("%H:%M")); }

// Everything but digits is dropped before counting: "+90 532 123 45 67" leaves 12 digits starting
// with 90, so the groups start at index 2 and give "+90 (532) 123 45 67". "0532 123 45 67" leaves
// 11 and starts at index 1, giving "(0532) 123 45 67".
QString format_phone(const std::optional<QString>& phone) {
    if (!phone || phone->isEmpty()) return QString();
    QStringList digits;
    for (const QString& cp : code_point_list(*phone))
        if (is_digit(cp)) digits << cp;
    const QString zero = QStringLiteral("0");
    if (digits.size() == 10) return QStringLiteral("(0") + phone_groups(digits, 0);
    if (digits.size() == 11 && digits[0] == zero) return QStringLiteral("(0") + phone_groups(digits, 1);
    if (digits.size() == 12 && digits[0] == QStringLiteral("9") && digits[1] == zero)
        return QStringLiteral("+90 (") + phone_groups(digits, 2);
    // The original text with its punctuation, not the collected digits, so a number of unknown
    // shape loses nothing.
    return *phone;
}

QString format_sicil(const std::optional<QString>& sicil) {
    if (!sicil || sicil->isEmpty()) return QString();
    return sicil->toUpper();
}

QString format_currency(double amount, const QString& currency) {
    const std::string plain = fmt::format("{:.2f}", amount);
    // The minus sign is kept out of the grouping, or it would count as a digit and "-123" would
    // become "-.123".
    const std::size_t start = (!plain.empty() && plain.front() == '-') ? 1 : 0;
    const std::size_t point = plain.find('.');
    if (point == std::string::npos) return from_std(plain) + QLatin1Char(' ') + currency;  // inf, nan
    std::string out = plain.substr(0, start);
    const std::string whole = plain.substr(start, point - start);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: for "1234567" at i = 1 (6
        // left) and i = 4 (3 left), giving "1.234.567".
        if (i > 0 && (whole.size() - i) % 3 == 0) out += '.';
        out += whole[i];
    }
    out += ',';
    out += plain.substr(point + 1);
    return from_std(out) + QLatin1Char(' ') + currency;
}

QString format_percentage(double value, int decimals) {
    // Checked here because fmt reports a negative precision with an exception type of its own.
    if (decimals < 0) throw std::invalid_argument("format_percentage: negative number of decimals");
    // The bound is inclusive: 1 gives "100.0%", while 1.5 is taken as a percentage already and
    // gives "1.5%".
    if (value <= 1) value *= 100;
    return from_std(fmt::format("{:.{}f}%", value, decimals));
}

QString truncate_text(const QString& text, int max_length, const QString& suffix) {
    const QStringList cps = code_point_list(text);
    if (cps.size() <= max_length) return text;
    // The suffix counts towards the limit: ten letters with max_length 5 and "..." keep 2 letters,
    // five code points in all.
    const qsizetype keep = max_length - code_point_list(suffix).size();
    if (keep <= 0) return suffix;
    return QStringList(cps.mid(0, keep)).join(QString()) + suffix;
}

QString format_file_size(std::int64_t size_bytes) {
    static const char* const UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    double size = double(size_bytes);
    // Each pass either returns or moves to the next unit: 1536 is not below 1024, becomes 1.5 and
    // returns "1.5 KB". What is still too large after TB has been divided five times and is in PB.
    for (const char* unit : UNITS) {
        if (size < 1024) return from_std(fmt::format("{:.1f} {}", size, unit));
        size /= 1024;
    }
    return from_std(fmt::format("{:.1f} PB", size));
}

QString format_duration(std::int64_t seconds) {
    if (seconds < 60) return QStringLiteral("%1 saniye").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 dakika").arg(seconds / 60);
    const std::int64_t hours = seconds / 3600;
    // Whole minutes left after the hours: 3725 seconds give 1 hour and 125 / 60 = 2 minutes, while
    // 3659 leave 0 and the minutes are omitted.
    const std::int64_t minutes = (seconds % 3600) / 60;
    if (minutes > 0) return QStringLiteral("%1 saat %2 dakika").arg(hours).arg(minutes);
    return QStringLiteral("%1 saat").arg(hours);
}

}  // namespace varnolek::utils
