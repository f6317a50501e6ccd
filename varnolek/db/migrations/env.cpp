// The migration environment: a command-line program, separate from the application, that runs the
// hand-written migration scripts against a database, either as an SQL script written to standard
// output (offline) or over one connection inside one transaction (online). It offers no table
// metadata: the program's own schema is made by create-all at start-up, never here.
//
//   varnolek_migrations [-c FILE] [-n SECTION] [--sql]
//
// FILE (default "migrations.ini") is an INI file:
//   [migrations]                 the main section
//   db.url = sqlite:///C:/data/varnolek.db
//   script_location = scripts    optional folder of *.sql migrations, run in name order
//   [logger_root]
//   level = INFO                 the run's own messages on standard error (WARNING hides them)
// Online mode takes the options of SECTION (default: the main section) that begin with "db.",
// without the prefix: "url" is the address, "echo" = true writes each statement.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr char MAIN_SECTION[] = "migrations";
constexpr char ADDRESS_KEY[] = "db.url";
constexpr char KEY_PREFIX[] = "db.";
constexpr char SQLITE_SCHEME[] = "sqlite:///";

using Section = QMap<QString, QString>;

// The tool's configuration: the file it was read from, if any, and its sections.
struct Config {
    std::optional<QString> file_name;
    QMap<QString, Section> sections;
    QString own_section = QString::fromLatin1(MAIN_SECTION);

    std::optional<QString> main_option(const QString& key) const {
        const auto it = sections.find(QString::fromLatin1(MAIN_SECTION));
        if (it == sections.end() || !it->contains(key)) return std::nullopt;
        return it->value(key);
    }
    Section section_or_empty(const QString& name) const { return sections.value(name); }
};

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool g_verbose = false;

void say(const QString& message) {
    if (g_verbose) std::fprintf(stderr, "INFO  %s\n", message.toUtf8().constData());
}

Config read_config(const QString& path) {
    Config config;
    QFile file(path);
    if (!file.exists()) return config;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) throw Failure("cannot read " + path.toStdString());
    config.file_name = path;
    QTextStream in(&file);
    QString section;
    int line_number = 0;
    while (!in.atEnd()) {
        ++line_number;
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            config.sections[section];
            continue;
        }
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty())
            throw Failure(QStringLiteral("%1:%2: not an option line").arg(path).arg(line_number).toStdString());
        config.sections[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return config;
}

// Logging from the file's logging section; a configuration without a file leaves it as it is.
void set_up_logging(const Config& config) {
    if (!config.file_name) return;
    const QString level = config.sections.value(QStringLiteral("logger_root")).value(QStringLiteral("level"));
    g_verbose = level.isEmpty() || level.compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0 ||
                level.compare(QLatin1String("INFO"), Qt::CaseInsensitive) == 0;
}

QString database_path(const QString& address) {
    if (!address.startsWith(QLatin1String(SQLITE_SCHEME)))
        throw Failure("unsupported database address: " + address.toStdString());
    const QString path = address.mid(static_cast<qsizetype>(sizeof SQLITE_SCHEME - 1));
    if (path.isEmpty()) throw Failure("the database address names no file");
    return path;
}

// The migration scripts: the *.sql files of the configured folder in name order; none when no
// folder is configured.
QStringList migrations(const Config& config) {
    const auto location = config.main_option(QStringLiteral("script_location"));
    if (!location) return {};
    QDir dir(*location);
    if (config.file_name && QDir::isRelativePath(*location))
        dir.setPath(QFileInfo(*config.file_name).absoluteDir().filePath(*location));
    if (!dir.exists()) throw Failure("no migration folder " + dir.path().toStdString());
    QStringList scripts;
    for (const auto& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) throw Failure("cannot read " + f.fileName().toStdString());
        scripts << QString::fromUtf8(f.readAll()).trimmed();
    }
    return scripts;
}

// The SQL of the migrations as a script inside one transaction block; no connection is made.
void run_migrations_offline(const Config& config) {
    const auto address = config.main_option(QString::fromLatin1(ADDRESS_KEY));
    if (!address) throw Failure(std::string("no option ") + ADDRESS_KEY + " in section [" + MAIN_SECTION + "]");
    database_path(*address);
    say(QStringLiteral("offline migration script for %1").arg(*address));
    QTextStream out(stdout);
    out << "BEGIN;\n";
    for (const auto& sql : migrations(config)) {
        out << sql;
        if (!sql.endsWith(QLatin1Char(';'))) out << ';';
        out << '\n';
    }
    out << "COMMIT;\n";
}

// One connection, opened for this run only and closed at its end whatever happens; the
// migrations run inside one transaction. The application's connection settings are not applied.
void run_migrations_online(const Config& config) {
    Section options;
    const Section own = config.section_or_empty(config.own_section);
    for (auto it = own.begin(); it != own.end(); ++it)
        if (it.key().startsWith(QLatin1String(KEY_PREFIX))) options[it.key().mid(3)] = it.value();
    if (!options.contains(QStringLiteral("url")))
        throw Failure("no database address (" + std::string(KEY_PREFIX) + "url) in section [" +
                      config.own_section.toStdString() + "]");
    const QString path = database_path(options.value(QStringLiteral("url")));
    const bool echo = options.value(QStringLiteral("echo")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QStringList scripts = migrations(config);

    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    say(QStringLiteral("online migration on %1").arg(path));
    const auto run = [&](const QString& sql) {
        if (echo) std::printf("%s\n", sql.toUtf8().constData());
        db.exec(sql.toStdString());
    };
    run(QStringLiteral("BEGIN"));
    try {
        for (const auto& sql : scripts) run(sql);
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString config_path = QStringLiteral("migrations.ini");
    QString section;
    bool offline = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("-c") || a == QLatin1String("--config")) && i + 1 < args.size()) {
            config_path = args[++i];
        } else if ((a == QLatin1String("-n") || a == QLatin1String("--name")) && i + 1 < args.size()) {
            section = args[++i];
        } else if (a == QLatin1String("--sql")) {
            offline = true;
        } else {
            std::fprintf(stderr, "usage: varnolek_migrations [-c FILE] [-n SECTION] [--sql]\n");
            return 2;
        }
    }
    try {
        Config config = read_config(config_path);
        if (!section.isEmpty()) config.own_section = section;
        set_up_logging(config);
        if (offline)
            run_migrations_offline(config);
        else
            run_migrations_online(config);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FAILED: %s\n", e.what());
        return 1;
    }
}
