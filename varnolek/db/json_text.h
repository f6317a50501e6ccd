// The one text form of every JSON column: Python's default json.dumps output.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>

namespace varnolek::db {

// ", " between items, ": " after keys, members in insertion order, everything outside printable
// ASCII escaped as a lower-case \uXXXX (surrogate pairs above U+FFFF), no line breaks.
std::string json_dumps(const nlohmann::ordered_json& value);
QString json_dumps_qstring(const nlohmann::ordered_json& value);

// Parses a stored JSON text; throws nlohmann::json::parse_error on malformed text.
nlohmann::ordered_json json_loads(const std::string& text);

// Equality of two JSON values in which the member order of maps does not count.
bool json_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace varnolek::db
