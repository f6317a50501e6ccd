/*
 * Settles the run's configuration from environment variables and hangs the database, backup and
 * log paths on its data folder. load_config() picks the values first; the constructor then makes
 * the folder on disk, so the one-level creation behind backup_dir() and log_dir() normally finds
 * its parent in place. The paths are built from data_dir at each call, so a changed data_dir shows
 * at the next read.
 */
#include "varnolek/config.h"

#include "varnolek/constants.h"
#include "varnolek/platform/environment.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/shared_folder.h"

#include <filesystem>
#include <system_error>

namespace varnolek::config {

namespace {

QString ensure_one_folder(const QString& path) {
    const std::filesystem::path p = platform::to_fs_path(path);
    std::error_code ec;
    // A folder that is already there sets no error, so repeated calls pass; a missing parent does
    // set one and ends in the throw below.
    std::filesystem::create_directory(p, ec);
    if (ec) throw std::filesystem::filesystem_error("cannot create folder", p, ec);
    return path;
}

}  // namespace

QString get_default_data_dir() {
    return platform::join_path(platform::default_data_root(), QString::fromLatin1(constants::APP_NAME));
}

AppConfig::AppConfig(QString mode_, std::optional<QString> data_dir_, QString log_level_, QString db_salt_)
    : mode(std::move(mode_)),
      data_dir(data_dir_ ? std::move(*data_dir_) : get_default_data_dir()),
      log_level(std::move(log_level_)),
      db_salt(std::move(db_salt_)) {
    // create_directories returns false for a folder already there, so an existing folder's sharing
    // is left untouched.
    if (std::filesystem::create_directories(platform::to_fs_path(data_dir)))
        data_dir_sharing_failure = platform::share_folder_with_all_users(data_dir);
}

QString AppConfig::db_path() const { return platform::join_path(data_dir, QStringLiteral("varnolek.db")); }

QString AppConfig::backup_dir() const {
    return ensure_one_folder(platform::join_path(data_dir, QStringLiteral("backups")));
}

QString AppConfig::log_dir() const { return ensure_one_folder(platform::join_path(data_dir, QStringLiteral("logs"))); }

AppConfig load_config() {
    QString mode = platform::env_var_or("VARNOLEK_MODE", QStringLiteral("development"));
    // The comparison is case-sensitive: "Production" also becomes "development".
    if (mode != QLatin1String("development") && mode != QLatin1String("production")) mode = QStringLiteral("development");

    const QString data_dir = platform::env_var_or("VARNOLEK_DATA_DIR", QString());
    const QString log_level = platform::env_var_or("VARNOLEK_LOG_LEVEL", QStringLiteral("DEBUG"));
    const QString db_salt = platform::env_var_or("VARNOLEK_DB_SALT", QString());

    // An empty QString would count as a given value in the constructor's optional and leave
    // data_dir empty, so the default is put in here.
    return AppConfig(mode, data_dir.isEmpty() ? get_default_data_dir() : data_dir, log_level, db_salt);
}

}  // namespace varnolek::config
