// The configuration record read from the environment, and the data paths derived from it.
#pragma once

#include <QString>

#include <optional>

namespace varnolek::config {

// The default data folder: "VARNOLEK" under platform::default_data_root(). Touches no file.
QString get_default_data_dir();

// Building a record creates its data folder with every missing parent, and throws
// std::filesystem::filesystem_error when that fails. A data folder it creates is shared with every
// account of the PC (platform::share_folder_with_all_users). The record takes its values as given.
struct AppConfig {
    QString mode = QStringLiteral("development");
    QString data_dir;
    QString log_level = QStringLiteral("DEBUG");
    QString db_salt;
    // Why the data folder made by this record could not be shared with the PC's other accounts
    // (English, for the log); nothing when it was shared, or was there already.
    std::optional<QString> data_dir_sharing_failure;

    // A record without a data folder takes get_default_data_dir() at the moment of the build.
    explicit AppConfig(QString mode = QStringLiteral("development"), std::optional<QString> data_dir = std::nullopt,
                       QString log_level = QStringLiteral("DEBUG"), QString db_salt = QString());

    // data_dir / "varnolek.db"; never touches the file system.
    QString db_path() const;
    // data_dir / "backups" and data_dir / "logs": each read creates that one folder (not its
    // parents) when missing, and throws std::filesystem::filesystem_error when it cannot.
    QString backup_dir() const;
    QString log_dir() const;
};

// A new record from VARNOLEK_MODE, VARNOLEK_DATA_DIR, VARNOLEK_LOG_LEVEL and VARNOLEK_DB_SALT,
// read afresh on every call. A mode other than exactly "development" or "production" becomes
// "development"; an empty or missing data folder gives the default; the rest is taken unchanged.
AppConfig load_config();

}  // namespace varnolek::config

namespace varnolek {
using config::AppConfig;
using config::load_config;
}  // namespace varnolek
