#include "varnolek/platform/environment.h"

#include <QtGlobal>

namespace varnolek::platform {

std::optional<QString> env_var(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    // qEnvironmentVariable reads the wide environment on Windows, so non-ASCII folders survive.
    return qEnvironmentVariable(name);
}

QString env_var_or(const char* name, const QString& fallback) { return env_var(name).value_or(fallback); }

}  // namespace varnolek::platform
