/*
 * Points the program at a temporary data folder by way of the environment, and undoes that
 * afterwards.
 */
#include "tests/support/temp_data_dir.h"

#include <QtGlobal>

namespace varnolek::testing {

namespace {
std::optional<QByteArray> read_env(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}
}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name), previous_(read_env(name)) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        qputenv(name_.constData(), *previous_);
    else
        qunsetenv(name_.constData());
}

// env_ has saved the old value before the path is set and, being declared after dir_, restores it
// before the folder is removed.
TempDataDir::TempDataDir() : env_("VARNOLEK_DATA_DIR", QByteArray()) {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    qputenv("VARNOLEK_DATA_DIR", dir_.path().toUtf8());
}

}  // namespace varnolek::testing
