// Fixed values of the program: names, resource paths, sizes, colours and sign-in limits.
#pragma once

namespace varnolek::constants {

inline constexpr const char* APP_NAME = "VARNOLEK";
inline constexpr const char* DB_FILE_NAME = "varnolek.db";
inline constexpr const char* DB_BACKUP_DIR = "backups";
inline constexpr int MAX_LOGIN_ATTEMPTS = 5;
inline constexpr int LOCKOUT_DURATION_MINUTES = 15;
inline constexpr int PASSWORD_MIN_LENGTH = 8;

}  // namespace varnolek::constants
