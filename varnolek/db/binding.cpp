#include "varnolek/db/binding.h"

namespace varnolek::db {

std::optional<utils::LocalDateTime> read_datetime(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return utils::LocalDateTime::parse(read_text(c));
}

std::optional<nlohmann::ordered_json> read_json(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    auto value = json_loads(c.getString());
    if (value.is_null()) return std::nullopt;
    return value;
}

}  // namespace varnolek::db
