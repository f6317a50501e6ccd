// Secrets sealed for the current operating-system user (Windows DPAPI; elsewhere a per-user key file).
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace varnolek::platform {

// Raised when sealing or opening fails. There is never a plain-text fallback.
class ProtectedStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seals `plain` so that only the current OS user can open it again.
QByteArray protect(const QByteArray& plain);
// Opens what protect() sealed; throws ProtectedStorageError for altered, foreign or damaged data.
QByteArray unprotect(const QByteArray& sealed);

#ifndef _WIN32
// Where the per-user key lives: "VARNOLEK/protection.key" in the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config); made on first use with mode 0600.
QString protection_key_path();
#endif

}  // namespace varnolek::platform
