// Fixed values of the program: names, resource paths, sizes, colours and sign-in limits.
#pragma once

#include <QString>

namespace varnolek::constants {

inline constexpr const char* APP_NAME = "VARNOLEK";
// Not the version in use: everything that shows or stores a version reads varnolek::version.
inline constexpr const char* APP_VERSION = "1.0.0";
inline constexpr const char* APP_AUTHOR = "Morvantis Vazevur";
inline constexpr const char* APP_DISPLAY_NAME = "VARNOLEK - Silah ve Teçhizat Yönetim Sistemi";

// The program's package folder "varnolek" beside the executable and the resource paths under
// it; absolute, computed once on first use, never touching the file system.
const QString& APP_DIR();
const QString& RESOURCES_DIR();
const QString& ICONS_DIR();
const QString& STYLESHEET_PATH();

inline constexpr int SPLASH_DURATION_MS = 2000;
inline constexpr int WINDOW_MIN_WIDTH = 1024;
inline constexpr int WINDOW_MIN_HEIGHT = 768;

inline constexpr const char* PRIMARY_COLOR = "#4c69a5";
inline constexpr const char* PRIMARY_DARK = "#3a5280";
inline constexpr const char* PRIMARY_LIGHT = "#6b85b8";
inline constexpr const char* SECONDARY_COLOR = "#2c3e50";
inline constexpr const char* BACKGROUND_COLOR = "#f5f6fa";
inline constexpr const char* SURFACE_COLOR = "#ffffff";
inline constexpr const char* TEXT_PRIMARY = "#2c3e50";
inline constexpr const char* TEXT_SECONDARY = "#7f8c8d";
inline constexpr const char* SUCCESS_COLOR = "#27ae60";
inline constexpr const char* WARNING_COLOR = "#f39c12";
inline constexpr const char* ERROR_COLOR = "#e74c3c";

inline constexpr const char* DB_FILE_NAME = "varnolek.db";
inline constexpr const char* DB_BACKUP_DIR = "backups";

inline constexpr int MAX_LOGIN_ATTEMPTS = 5;
inline constexpr int LOCKOUT_DURATION_MINUTES = 15;
inline constexpr int SESSION_TIMEOUT_MINUTES = 30;
// The first administrator's minimum; later password screens check their own minimum of 6.
inline constexpr int PASSWORD_MIN_LENGTH = 8;

}  // namespace varnolek::constants
