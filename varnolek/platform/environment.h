// Reads of the process environment that tell an unset variable from one set to the empty text.
#pragma once

#include <QString>

#include <optional>

namespace varnolek::platform {

// The variable's value (possibly empty), or nothing when it is not set at all.
std::optional<QString> env_var(const char* name);
// The variable's value, or `fallback` only when it is not set (an empty value stays empty).
QString env_var_or(const char* name, const QString& fallback);

}  // namespace varnolek::platform
