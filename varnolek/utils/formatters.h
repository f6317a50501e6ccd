// Values turned into the texts shown to Turkish users: dates, telephone and service numbers, money, sizes, durations.
#pragma once

#include "varnolek/utils/clock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace varnolek::utils {

// No date-time gives the empty text; otherwise strftime-like (%d %m %Y %H %M …) without any zone change.
QString format_datetime(const std::optional<LocalDateTime>& dt, const QString& format_str = QStringLiteral("%d.%m.%Y %H:%M"));
QString format_date(const std::optional<LocalDateTime>& dt);  // "%d.%m.%Y"
QString format_time(const std::optional<LocalDateTime>& dt);  // "%H:%M"

// Ten digits "(0ddd) ddd dd dd", eleven with a leading "0" likewise, twelve with a leading "90"
// "+90 (ddd) ddd dd dd"; any other text comes back as given. Digits of every script count.
QString format_phone(const std::optional<QString>& phone);
// Upper-cased with the language-independent mapping ("i" → "I", "ß" → "SS"); nothing is trimmed.
QString format_sicil(const std::optional<QString>& sicil);

// "1.234.567,89 TL": two decimals rounded half-to-even on the exact value, Turkish separators.
QString format_currency(double amount, const QString& currency = QStringLiteral("TL"));
// A value of at most 1 is a fraction and is multiplied by 100; "45.0%". Throws
// std::invalid_argument for negative `decimals`.
QString format_percentage(double value, int decimals = 1);
// At most `max_length` code points, the cut text ending in `suffix`; the suffix alone when
// `max_length` leaves no room for any of the text.
QString truncate_text(const QString& text, int max_length = 50, const QString& suffix = QStringLiteral("..."));
// One decimal and a unit stepping by 1024 from "B" up to "PB".
QString format_file_size(std::int64_t size_bytes);
// "59 saniye", "59 dakika", "1 saat", "1 saat 1 dakika"; seconds short of a minute are dropped.
QString format_duration(std::int64_t seconds);

}  // namespace varnolek::utils
