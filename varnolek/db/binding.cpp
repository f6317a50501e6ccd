/*
 * Reads local times and JSON maps out of SQLite columns, and reports a damaged map to the caller
 * instead of throwing a parse error. A time goes first through a fixed-position parser, and
 * whatever that refuses goes on to LocalDateTime::parse. A map that cannot be read comes back as
 * no value with a flag turned false, so the caller, who knows the row, can log it.
 */
#include "varnolek/db/binding.h"

#include "varnolek/utils/logger.h"

#include <cstring>

namespace varnolek::db {

namespace {

bool digits(const char* p, int n, int& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

// The two stored forms, "YYYY-MM-DD HH:MM:SS" and the same with ".ffffff", read without a
// regular expression: item lists read two of them per row.
std::optional<utils::LocalDateTime> parse_stored(const char* p, std::size_t n) {
    // The length is tested first because it keeps the fixed offsets below within the text.
    if (n != 19 && n != 26) return std::nullopt;
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':') return std::nullopt;
    if (n == 26 && p[19] != '.') return std::nullopt;
    int y, mo, d, h, mi, s, us = 0;
    if (!digits(p, 4, y) || !digits(p + 5, 2, mo) || !digits(p + 8, 2, d) || !digits(p + 11, 2, h) ||
        !digits(p + 14, 2, mi) || !digits(p + 17, 2, s))
        return std::nullopt;
    // Six digits are microseconds as they stand: ".000250" gives 250.
    if (n == 26 && !digits(p + 20, 6, us)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59 || !QDate::isValid(y, mo, d)) return std::nullopt;
    return utils::LocalDateTime(y, mo, d, h, mi, s, us);
}

}  // namespace

std::optional<utils::LocalDateTime> read_datetime(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    // Fetched before the size, since fetching may convert the value and the byte count must be
    // that of the converted text.
    const char* text = c.getText();
    const auto size = static_cast<std::size_t>(c.getBytes());
    if (auto fast = parse_stored(text, size)) return fast;
    return utils::LocalDateTime::parse(QString::fromUtf8(text, static_cast<qsizetype>(size)));
}

std::optional<nlohmann::ordered_json> read_json(const SQLite::Column& c, bool& readable) {
    readable = true;
    if (c.isNull()) return std::nullopt;
    const char* text = c.getText();
    if (std::strcmp(text, "{}") == 0) return nlohmann::ordered_json::object();
    nlohmann::ordered_json value;
    try {
        value = json_loads(std::string(text, static_cast<std::size_t>(c.getBytes())));
    } catch (const nlohmann::ordered_json::exception&) {
        readable = false;
        return std::nullopt;
    }
    if (value.is_null()) return std::nullopt;
    // Valid JSON such as "[1]" also counts as unreadable, because it is not a map.
    if (!value.is_object()) {
        readable = false;
        return std::nullopt;
    }
    return value;
}

void log_unreadable_json(const QString& table, std::int64_t row_id, const QString& column) {
    LOG_WARNING(QStringLiteral("Stored JSON could not be read (table %1, id %2, column %3); read as no value")
                    .arg(table)
                    .arg(row_id)
                    .arg(column));
}

}  // namespace varnolek::db
