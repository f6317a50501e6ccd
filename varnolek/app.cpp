#include "varnolek/app.h"

#include "varnolek/config.h"
#include "varnolek/constants.h"
#include "varnolek/core/auth.h"
#include "varnolek/core/backup.h"
#include "varnolek/core/crypto.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/file_check.h"
#include "varnolek/db/models/equipment.h"
#include "varnolek/db/models/setting.h"
#include "varnolek/db/session.h"
#include "varnolek/platform/instance_lock.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/platform/taskbar.h"
#include "varnolek/ui/launcher.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/program_style.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/setup_wizard.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/splash.h"
#include "varnolek/ui/translations.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <SQLiteCpp/Exception.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QStringDecoder>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace varnolek::app {

namespace {

using nlohmann::ordered_json;
namespace models = db::models;

std::shared_ptr<db::DatabaseSession> _db_session;

QString error_message(const std::exception_ptr& error) { return ui::error_text(error); }

// A start-up step that failed: the English text with its context for the log and the standard
// error stream, the whole Turkish text of the box.
class StartupFailure : public std::runtime_error {
public:
    StartupFailure(const std::string& english, QString reason) : std::runtime_error(english), reason_(std::move(reason)) {}
    const QString& reason() const noexcept { return reason_; }

private:
    QString reason_;
};

QString folder_of(const std::exception& e, const QString& fallback) {
    if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        if (!fe->path1().empty()) return platform::from_fs_path(fe->path1());
    return fallback;
}

// The configuration, each failure with its reason in Turkish. Opens no log file.
AppConfig prepare_config() {
    std::optional<AppConfig> config;
    try {
        config = load_config();
    } catch (const std::exception& e) {
        const QString folder = folder_of(e, QStringLiteral("?"));
        const QFileInfo found(folder);
        if (found.exists() && !found.isDir())
            throw StartupFailure("The data folder is a file: " + platform::exception_text(e).toStdString(),
                                 QStringLiteral("Program başlatılamadı:\nVeri klasörü bir dosya, klasör değil: %1")
                                     .arg(QDir::toNativeSeparators(folder)));
        throw StartupFailure("Cannot prepare the data folder: " + platform::exception_text(e).toStdString(),
                             QStringLiteral("Program başlatılamadı:\nVeri klasörü oluşturulamadı: %1\n%2")
                                 .arg(QDir::toNativeSeparators(folder),
                                      utils::file_write_reason(QDir(folder).filePath(QStringLiteral("x")), 1)));
    }
    if (!utils::parse_log_level(config->log_level))
        throw StartupFailure("Unknown VARNOLEK_LOG_LEVEL: " + config->log_level.toStdString(),
                             QStringLiteral("Program başlatılamadı:\nVARNOLEK_LOG_LEVEL ortam değişkeninin değeri geçersiz: \"%1\".\n"
                                            "Geçerli değerler: TRACE, DEBUG, INFO, SUCCESS, WARNING, ERROR, CRITICAL.")
                                 .arg(config->log_level));
    return *config;
}

// The log in the data folder's logs folder, its failure with its reason in Turkish.
void prepare_logger(const AppConfig& config) {
    const QString logs = QDir(config.data_dir).filePath(QStringLiteral("logs"));
    try {
        utils::setup_logger(config.log_dir(), config.log_level);
    } catch (const std::exception& e) {
        throw StartupFailure("Cannot set up the log: " + platform::exception_text(e).toStdString(),
                             QStringLiteral("Program başlatılamadı:\nGünlük klasörüne yazılamıyor: %1\n%2")
                                 .arg(QDir::toNativeSeparators(logs),
                                      utils::file_write_reason(QDir(logs).filePath(QStringLiteral("varnolek.log")), 1)));
    }
}

std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    return std::make_unique<QApplication>(argc, argv);
}

// The reason of the error being handled, for a box: Turkish where the text is a library's own.
// Called inside the catch block.
QString reason_of(const std::exception& e) {
    if (dynamic_cast<const nlohmann::json::exception*>(&e))
        return QStringLiteral("Veritabanında saklanan bir JSON metni bozuk.");
    if (db::is_disk_full(e)) return QString::fromUtf8(utils::DISK_FULL);
    if (dynamic_cast<const SQLite::Exception*>(&e)) return QStringLiteral("Veritabanı hatası: ") + QString::fromUtf8(e.what());
    return ui::error_text(std::current_exception());
}

// A line for the log that start-up writes once the log file is open.
struct PendingLogLine {
    utils::LogLevel level;
    QString text;
};

// Takes the data folder's lock. It comes before the log file is opened, so that a start that must
// end (a program runs on the folder already, or the user keeps another computer's lock) writes no
// line into the running program's log: what it says then reaches the console only. Returns what
// the lock found, for the log once it is open; nothing when this start must end (exit code 0).
std::optional<std::vector<PendingLogLine>> take_instance_lock(platform::InstanceLock& lock) {
    using State = platform::LockOutcome::State;
    using utils::LogLevel;
    // Only the program restarting itself after a restore waits: its predecessor is still closing.
    const bool restarted = qEnvironmentVariable(ui::launcher::RESTARTED_AFTER_RESTORE) == QLatin1String("1");
    qunsetenv(ui::launcher::RESTARTED_AFTER_RESTORE);
    platform::LockOutcome outcome = lock.acquire(restarted ? 5000 : 0);
    const QString path = lock.file_path();
    std::vector<PendingLogLine> found;
    if (outcome.state == State::OtherComputer) {
        const QString seen_there = QStringLiteral("Instance lock was written on another computer (%1, pid %2): %3")
                                       .arg(outcome.host)
                                       .arg(outcome.pid)
                                       .arg(path);
        const QString seen = QStringLiteral("%1, %2").arg(outcome.host, outcome.written.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        ui::setup_turkish();  // the box's buttons in Turkish; the start sets them up again later
        if (ui::prompts::question(nullptr, QString::fromUtf8(app_name),
                                  QStringLiteral("VARNOLEK başka bir bilgisayarda (%1) açık görünüyor. Yine de açılsın mı?").arg(seen),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            LOG_WARNING(seen_there);
            LOG_INFO("Start cancelled: the data folder's lock of another computer was kept");
            return std::nullopt;
        }
        found.push_back({LogLevel::Warning, seen_there});
        outcome = lock.take_over();
        if (outcome.state == State::Taken) found.push_back({LogLevel::Info, QStringLiteral("Instance lock taken over: ") + path});
    }
    switch (outcome.state) {
        case State::Taken:
            if (!outcome.replaced.isEmpty())
                found.push_back({LogLevel::Warning,
                                 QStringLiteral("Replaced a stale instance lock (%1): %2").arg(outcome.replaced, path)});
            return found;
        case State::Unavailable:
            // The database itself reports a folder the program cannot write to.
            found.push_back({LogLevel::Warning, QStringLiteral("Instance lock cannot be created: ") + path});
            return found;
        case State::Running:
        case State::OtherComputer:
            break;
    }
    LOG_WARNING(QStringLiteral("Data folder is in use by another running program (pid %1): ").arg(outcome.pid) + path);
    ui::setup_turkish();
    ui::prompts::information(nullptr, QString::fromUtf8(app_name), QStringLiteral("VARNOLEK zaten çalışıyor."));
    return std::nullopt;
}

// A database file that cannot be used as it is (damaged, read-only), met at `step`: told in
// Turkish with what to do about it, the database layer's own text only in the log. Returns the
// exit code 1.
int report_database_fault(const db::DatabaseFault& fault, const QString& db_path, const char* step,
                          ui::SplashScreen* splash = nullptr) {
    LOG_ERROR(QStringLiteral("Database file %1 (%2): %3")
                  .arg(fault.kind == db::DatabaseFault::Kind::ReadOnly ? QStringLiteral("is read-only")
                                                                       : QStringLiteral("is damaged"),
                       QString::fromLatin1(step), QString::fromStdString(fault.detail)));
    if (splash) splash->close();
    ui::prompts::critical(nullptr, QStringLiteral("Veritabanı Hatası"), db::fault_message(fault, db_path));
    return 1;
}

// The fault of the database file that the error being handled names, if it names one.
std::optional<db::DatabaseFault> current_fault() {
    try {
        throw;
    } catch (const std::exception& e) {
        return db::fault_of(e);
    } catch (...) {
        return std::nullopt;
    }
}

// An empty database file beside backup archives is a lost database rather than a first run: the
// user hears so before the set-up makes a new one. True to go on with the set-up.
bool setup_over_empty_database(const QString& db_path, ui::SplashScreen& splash) {
    const int archives = db::archives_beside(db_path);
    if (archives == 0) return true;
    LOG_WARNING(QStringLiteral("The database file is empty while %1 backup archives lie beside it").arg(archives));
    splash.hide();  // not over the question; the set-up closes it anyway
    return ui::prompts::question(nullptr, QStringLiteral("Veritabanı Boş"), db::empty_database_question(db_path, archives)) ==
           QMessageBox::Yes;
}

// One splash step: message, progress, one pass of the pending events.
void splash_step(ui::SplashScreen& splash, const QString& message, int progress) {
    splash.set_message(message);
    splash.set_progress(progress);
    QApplication::processEvents();
}

std::unique_ptr<ui::SplashScreen> show_splash() {
    auto splash = std::make_unique<ui::SplashScreen>();
    splash->show();
    QApplication::processEvents();
    return splash;
}

// Said once: only the start that made the data folder tried to share it.
void show_sharing_failure(const QString& data_dir) {
    ui::prompts::warning(nullptr, QString::fromUtf8(app_name),
                         QStringLiteral("Veri klasörü bu bilgisayarın diğer Windows hesaplarıyla paylaşılamadı:\n%1\n\n"
                                        "Bu hesap programı kullanabilir. Diğer hesapların da kullanabilmesi için bir "
                                        "yönetici bu klasörde \"Kullanıcılar\" (Users) grubuna \"Değiştir\" izni "
                                        "vermelidir.")
                             .arg(QDir::toNativeSeparators(data_dir)));
}

void set_application_icon(QApplication& app) {
    const QDir icons(constants::ICONS_DIR());
    QString path = icons.filePath(QStringLiteral("app.ico"));
    if (!QFileInfo::exists(path)) path = icons.filePath(QStringLiteral("app_64.png"));
    if (QFileInfo::exists(path)) app.setWindowIcon(QIcon(path));
}

ordered_json select_field(const char* key, const char* label, std::initializer_list<const char*> options, bool required,
                          int order) {
    ordered_json field;
    field["key"] = key;
    field["label"] = label;
    field["type"] = "select";
    field["options"] = ordered_json::array();
    for (const char* option : options) field["options"].push_back(option);
    field["required"] = required;
    field["order"] = order;
    return field;
}

ordered_json number_field(const char* key, const char* label, int min, int max, bool required, int order) {
    ordered_json field;
    field["key"] = key;
    field["label"] = label;
    field["type"] = "number";
    field["min"] = min;
    field["max"] = max;
    field["required"] = required;
    field["order"] = order;
    return field;
}

ordered_json plain_field(const char* key, const char* label, const char* type, bool required, int order) {
    ordered_json field;
    field["key"] = key;
    field["label"] = label;
    field["type"] = type;
    field["required"] = required;
    field["order"] = order;
    return field;
}

ordered_json fields(std::initializer_list<ordered_json> list) {
    ordered_json schema;
    schema["fields"] = ordered_json::array();
    for (const auto& field : list) schema["fields"].push_back(field);
    return schema;
}

}  // namespace

void keep_numbers_in_c_locale() { std::setlocale(LC_NUMERIC, "C"); }

const std::vector<DefaultCategory>& default_categories() {
    static const std::vector<DefaultCategory> categories = {
        {QStringLiteral("Tabanca"), QStringLiteral("Kısa namlulu silahlar"),
         fields({select_field("kalibre", "Kalibre", {"9mm", "7.65mm", ".45 ACP", ".380 ACP"}, true, 1),
                 number_field("sarjor_kapasitesi", "Şarjör Kapasitesi", 1, 30, false, 2),
                 number_field("sarjor_adedi", "Şarjör Adedi", 0, 10, false, 3),
                 number_field("mermi_sayisi", "Teslim Edilen Mermi", 0, 1000, false, 4),
                 select_field("kilif", "Kılıf", {"Var", "Yok"}, false, 5)})},
        {QStringLiteral("Tüfek"), QStringLiteral("Uzun namlulu silahlar"),
         fields({select_field("kalibre", "Kalibre", {"5.56x45mm", "7.62x51mm", "7.62x39mm", "12 Gauge"}, true, 1),
                 number_field("sarjor_kapasitesi", "Şarjör Kapasitesi", 1, 100, false, 2),
                 number_field("sarjor_adedi", "Şarjör Adedi", 0, 20, false, 3),
                 number_field("mermi_sayisi", "Teslim Edilen Mermi", 0, 5000, false, 4),
                 select_field("durbun", "Dürbün/Optik", {"Yok", "Kırmızı Nokta", "ACOG", "LPVO", "Diğer"}, false, 5),
                 select_field("susturucu", "Susturucu", {"Var", "Yok"}, false, 6)})},
        {QStringLiteral("Makineli Tüfek"), QStringLiteral("Otomatik silahlar"),
         fields({select_field("kalibre", "Kalibre", {"5.56x45mm", "7.62x51mm", "7.62x54mm", "12.7x99mm"}, true, 1),
                 select_field("besleme_tipi", "Besleme Tipi", {"Şarjör", "Şerit/Bant", "Kutu"}, false, 2),
                 number_field("sarjor_adedi", "Şarjör/Şerit Adedi", 0, 50, false, 3),
                 number_field("mermi_sayisi", "Teslim Edilen Mermi", 0, 10000, false, 4),
                 select_field("sehpa", "Sehpa/Bipod", {"Var", "Yok"}, false, 5)})},
        {QStringLiteral("Keskin Nişancı Tüfeği"), QStringLiteral("Hassas atış silahları"),
         fields({select_field("kalibre", "Kalibre", {"7.62x51mm", "8.6x70mm (.338)", "12.7x99mm"}, true, 1),
                 number_field("sarjor_kapasitesi", "Şarjör Kapasitesi", 1, 20, false, 2),
                 number_field("sarjor_adedi", "Şarjör Adedi", 0, 10, false, 3),
                 number_field("mermi_sayisi", "Teslim Edilen Mermi", 0, 500, false, 4),
                 plain_field("durbun", "Nişan Dürbünü", "text", false, 5),
                 select_field("bipod", "Bipod", {"Var", "Yok"}, false, 6)})},
        {QStringLiteral("El Bombası"), QStringLiteral("Patlayıcılar"),
         fields({select_field("tip", "Tip", {"Savunma", "Taarruz", "Sis", "Ses/Işık", "Eğitim"}, true, 1),
                 number_field("adet", "Adet", 1, 100, true, 2)})},
        {QStringLiteral("Diğer"), QStringLiteral("Diğer ekipmanlar"),
         fields({plain_field("aciklama", "Açıklama", "textarea", false, 1)})},
    };
    return categories;
}

db::DatabaseSession& get_db_session() {
    if (!_db_session) throw std::runtime_error("Database not initialized");
    return *_db_session;
}

QFont _program_font() { return QFont(QStringLiteral("Segoe UI"), 10); }

QString _load_stylesheet() {
    // The sheet names its pictures "icons:<file>".
    QDir::setSearchPaths(QStringLiteral("icons"), {constants::ICONS_DIR()});
    const QString path = constants::STYLESHEET_PATH();
    if (!QFileInfo::exists(path)) return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read the style sheet: " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw std::runtime_error("The style sheet is not valid UTF-8: " + path.toStdString());
    return text;
}

bool _is_first_run(db::DatabaseSession& db_session) {
    return db_session.get_session([](db::Session& s) {
        const auto value = s.setting(QString::fromLatin1(models::SettingKeys::APP_INITIALIZED));
        return !value || *value != QLatin1String("true");
    });
}

void on_setup_completed(db::DatabaseSession& db_session, const QVariantMap& setup_data) {
    LOG_INFO("Setup wizard completed, creating initial data...");
    const QString username = setup_data.value(QStringLiteral("admin_username")).toString();
    db_session.get_session([&](db::Session& s) {
        models::User admin;
        admin.username = username;
        admin.password_hash = core::hash_password(setup_data.value(QStringLiteral("admin_password")).toString());
        admin.full_name = setup_data.value(QStringLiteral("admin_fullname")).toString();
        admin.role = QString::fromLatin1(models::UserRole::ADMIN);
        s.add(admin);

        auto add_setting = [&s](const char* key, const QString& value) {
            models::Setting setting;
            setting.key = QString::fromLatin1(key);
            setting.value = value;
            s.add(setting);
        };
        add_setting(models::SettingKeys::ORG_NAME, setup_data.value(QStringLiteral("org_name")).toString());
        // A missing unit is stored as the empty text, never as no value.
        add_setting(models::SettingKeys::ORG_UNIT, setup_data.value(QStringLiteral("org_unit"), QString()).toString());

        for (const auto& category : default_categories()) {
            models::EquipmentCategory row;
            row.name = category.name;
            row.description = category.description;
            row.dynamic_schema = category.dynamic_schema;
            s.add(row);
        }

        add_setting(models::SettingKeys::APP_INITIALIZED, QStringLiteral("true"));
        add_setting(models::SettingKeys::APP_VERSION, QString::fromLatin1(version));

        LOG_INFO(QStringLiteral("Admin user '") + username + QStringLiteral("' created"));
        LOG_INFO("Default categories created");
    });
}

bool _run_setup_wizard(db::DatabaseSession& db_session) {
    ui::SetupWizard wizard;
    // An error may not cross the signal back into Qt: it is handed to the wizard, which shows it
    // and stays open. The unit of work has rolled back, so nothing of the seeding is stored.
    QObject::connect(&wizard, &ui::SetupWizard::setup_completed, &wizard, [&](const QVariantMap& data) {
        try {
            on_setup_completed(db_session, data);
        } catch (...) {
            wizard.fail_setup(error_message(std::current_exception()));
        }
    });
    return wizard.exec() == QDialog::Accepted;
}

std::optional<models::User> _authenticate_user(db::DatabaseSession& db_session) {
    ui::LoginDialog dialog;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            LOG_INFO("Login cancelled by user");
            return std::nullopt;
        }
        const QString username = dialog.get_username();
        const QString password = dialog.get_password();
        try {
            models::User user = db_session.get_session([&](db::Session& s) {
                core::AuthService auth(s);
                models::User signed_in = auth.authenticate(username, password);
                LOG_INFO(QStringLiteral("User '") + username + QStringLiteral("' logged in successfully"));
                return signed_in;
            });
            // Remembered only now: a wrong password is never kept for the next automatic attempt.
            if (dialog.remember_requested()) ui::LoginDialog::_save_remembered_user(username, password);
            return user;
        } catch (const core::InvalidCredentialsError& e) {
            dialog.show_error(e.message());
            dialog.clear_password();
            ui::LoginDialog::_clear_remembered_user();
        } catch (const core::AuthenticationError& e) {
            // Locked or disabled: a remembered user would only repeat the refusal at every start.
            dialog.show_error(e.message());
            ui::LoginDialog::_clear_remembered_user();
        } catch (const std::exception& e) {
            // Another process holding the database is a passing state: the user may try again.
            // Any other error ends the start-up with its own box.
            if (!db::is_database_locked(e)) throw;
            LOG_ERROR(QStringLiteral("Sign-in failed, the database is locked: ") + QString::fromUtf8(e.what()));
            ui::prompts::critical(nullptr, QStringLiteral("Veritabanı Hatası"), db::DATABASE_LOCKED_MESSAGE);
        }
    }
}

namespace {

// The start-up sequence; `own_app` receives the application object it makes, so that the caller's
// box for an error that leaves the sequence still has one.
int run_sequence(int& argc, char** argv, QApplication* existing, std::unique_ptr<QApplication>& own_app) {
    const AppConfig config = prepare_config();

    platform::set_taskbar_app_id(QStringLiteral("Morvantis.Varnolek.1"));

    if (existing == nullptr) own_app = make_application(argc, argv);
    QApplication& app = existing ? *existing : *own_app;
    keep_numbers_in_c_locale();

    QApplication::setApplicationName(QString::fromUtf8(app_name));
    QApplication::setApplicationVersion(QString::fromLatin1(version));
    QApplication::setOrganizationName(QStringLiteral("Morvantis"));
    QApplication::setOrganizationDomain(QStringLiteral("varnolek.com.tr"));

    // The lock before the log file: a second start, refused, leaves the running program's log alone.
    platform::InstanceLock instance_lock(config.data_dir);
    const std::optional<std::vector<PendingLogLine>> lock_found = take_instance_lock(instance_lock);
    if (!lock_found) return 0;

    prepare_logger(config);
    utils::install_qt_message_handler();
    LOG_INFO(QStringLiteral("Starting ") + QString::fromUtf8(app_name) + QStringLiteral(" v") +
             QString::fromLatin1(version));
    LOG_INFO(QStringLiteral("Mode: ") + config.mode);
    LOG_INFO(QStringLiteral("Data directory: ") + QDir::toNativeSeparators(config.data_dir));
    for (const PendingLogLine& line : *lock_found) VARNOLEK_LOG(line.level, line.text);
    if (config.data_dir_sharing_failure)
        LOG_WARNING(QStringLiteral("The data folder could not be shared with the other accounts of this PC: ") +
                    *config.data_dir_sharing_failure);

    set_application_icon(app);
    QApplication::setFont(_program_font());
    ui::setup_turkish();
    // The style sheet is drawn and checked on Fusion: a newer Qt's own Windows style would change
    // what the clerk sees. The program's style is Fusion with table headers that shorten a long text.
    QApplication::setStyle(ui::make_program_style());
    if (config.data_dir_sharing_failure) show_sharing_failure(config.data_dir);

    const QString stylesheet = _load_stylesheet();
    if (!stylesheet.isEmpty()) {
        app.setStyleSheet(stylesheet);
        LOG_DEBUG("Stylesheet loaded successfully");
    } else {
        LOG_WARNING("Stylesheet not found, using default styles");
    }

    // What an interrupted backup or restore left behind goes before anything could use it; only
    // under the instance lock, so that the working files of a running instance are never taken.
    core::BackupService::remove_leftovers(config.data_dir);

    auto splash = show_splash();
    splash_step(*splash, QStringLiteral("Veritabanı başlatılıyor..."), 20);

    // A cheap look at the file before anything opens it; an empty one beside backups is asked
    // about while it is still untouched, so that a "no" leaves it for the restore.
    const QString db_path = config.db_path();
    if (const auto fault = db::check_database_file(db_path))
        return report_database_fault(*fault, db_path, "start-up check", splash.get());
    if (QFileInfo(db_path).isFile() && QFileInfo(db_path).size() == 0 && !setup_over_empty_database(db_path, *splash)) {
        LOG_INFO("Setup not started: the user restores a backup instead");
        return 0;
    }

    std::shared_ptr<db::Engine> engine;
    try {
        engine = db::create_db_engine(config.db_path(), config.mode == QLatin1String("development"));
        _db_session = std::make_shared<db::DatabaseSession>(engine);
        LOG_INFO(QStringLiteral("Database connected: ") + config.db_path());
    } catch (...) {
        const QString text = error_message(std::current_exception());
        LOG_ERROR(QStringLiteral("Database connection failed: ") + text);
        splash->close();
        ui::prompts::critical(nullptr, QStringLiteral("Veritabanı Hatası"),
                              QStringLiteral("Veritabanına bağlanılamadı:\n") + text);
        return 1;
    }
    db::DatabaseSession& db_session = *_db_session;

    splash_step(*splash, QStringLiteral("Tablolar oluşturuluyor..."), 40);
    try {
        db_session.create_all();
        LOG_INFO("Database tables created/verified");
    } catch (...) {
        const QString text = error_message(std::current_exception());
        LOG_ERROR(QStringLiteral("Failed to create tables: ") + text);
        if (const auto fault = current_fault()) return report_database_fault(*fault, db_path, "tables", splash.get());
        splash->close();
        ui::prompts::critical(nullptr, QStringLiteral("Veritabanı Hatası"),
                              QStringLiteral("Tablolar oluşturulamadı:\n") + text);
        return 1;
    }

    splash_step(*splash, QStringLiteral("Yapılandırma kontrol ediliyor..."), 60);
    bool first_run = false;
    try {
        first_run = _is_first_run(db_session);
    } catch (...) {
        if (const auto fault = current_fault()) return report_database_fault(*fault, db_path, "first-run test", splash.get());
        throw;
    }
    if (first_run) {
        LOG_INFO("First run detected, launching setup wizard");
        splash->close();
        if (!_run_setup_wizard(db_session)) {
            LOG_INFO("Setup cancelled by user");
            return 0;
        }
        splash = show_splash();
    }

    // The pauses block on purpose: the splash stays up with its last step while nothing else runs.
    splash_step(*splash, QStringLiteral("Giriş bekleniyor..."), 80);
    QThread::msleep(300);
    splash_step(*splash, QStringLiteral("Hazır"), 100);
    QThread::msleep(200);
    splash->close();
    splash.reset();

    std::optional<models::User> user;
    try {
        user = _authenticate_user(db_session);
    } catch (const std::exception& e) {
        if (const auto fault = db::fault_of(e)) return report_database_fault(*fault, db_path, "sign-in");
        throw StartupFailure(std::string("Sign-in failed: ") + e.what(),
                             QStringLiteral("Giriş yapılamadı:\n") + reason_of(e));
    }
    if (!user) return 0;

    std::unique_ptr<ui::MainWindow> window;
    try {
        window = std::make_unique<ui::MainWindow>(config, db_session, *user);
        window->showMaximized();
    } catch (const std::exception& e) {
        if (const auto fault = db::fault_of(e)) return report_database_fault(*fault, db_path, "main window");
        throw StartupFailure(std::string("Main window could not be built: ") + e.what(),
                             QStringLiteral("Ana pencere açılamadı:\n") + reason_of(e));
    }
    LOG_INFO("Application started successfully");

    const int exit_code = QApplication::exec();
    LOG_INFO(QStringLiteral("Application closed with exit code: ") + QString::number(exit_code));
    return exit_code;
}

}  // namespace

int run_application(int& argc, char** argv, QApplication* existing) {
    std::unique_ptr<QApplication> own_app;
    try {
        return run_sequence(argc, argv, existing, own_app);
    } catch (...) {
        // Never a silent end: the error is logged (or, without a log, written to the standard error
        // stream) and shown in a box, for which an application object is made if none exists yet.
        const std::exception_ptr error = std::current_exception();
        const QString english = error_message(error);
        QString text = QStringLiteral("Program başlatılamadı:\n") + english;
        try {
            std::rethrow_exception(error);
        } catch (const StartupFailure& failure) {
            text = failure.reason();
        } catch (...) {
        }
        std::fprintf(stderr, "Start-up failed: %s\n", english.toUtf8().constData());
        LOG_ERROR(QStringLiteral("Start-up failed: ") + english);
        try {
            if (QApplication::instance() == nullptr) {
                own_app = make_application(argc, argv);
                ui::setup_turkish();  // the box's own button in Turkish too
            }
            ui::prompts::critical(nullptr, QStringLiteral("Başlatma Hatası"), text);
        } catch (...) {
        }
        return 1;
    }
}

int main(int argc, char** argv) { return run_application(argc, argv); }

}  // namespace varnolek::app
