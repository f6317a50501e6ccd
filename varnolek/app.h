// The ordered start-up of the program: configuration, logging, application object, splash,
// database, first-run set-up, sign-in, main window and event loop.
#pragma once

#include "varnolek/db/models/user.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

class QApplication;
class QFont;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::app {

// The process's entry: run_application with a new application object.
int main(int argc, char** argv);

// The whole start-up and the event loop; returns the exit code (0: set-up or sign-in cancelled;
// else the event loop's code). Every error of the start-up, the sign-in and the main window's
// construction is logged with its context and shown in a critical box, then the run ends with 1;
// a database locked by another process during sign-in is told and the login dialog comes back.
// With `existing` the run uses that application object instead
// of making one (and so cannot set the high-DPI policy, which must precede it): tests run the
// whole sequence inside their own QApplication.
int run_application(int& argc, char** argv, QApplication* existing = nullptr);

// Numbers in files never follow the user's locale: the application object takes the C library's
// locale from the environment (under a Turkish desktop libxlsxwriter would write "0,7"), so once it
// exists the numeric part goes back to "C". The screen's texts and dates come from Qt's own locale
// and the program's tables, and stay Turkish. Start-up calls it right after the application object.
void keep_numbers_in_c_locale();

// The run's session manager; throws std::runtime_error "Database not initialized" before the
// database step has built it.
db::DatabaseSession& get_db_session();

// The whole style sheet file read as strict UTF-8, or the empty text when there is no file.
// Throws std::runtime_error when the file cannot be read or is not UTF-8.
QString _load_stylesheet();

// The program's font: Windows' own Segoe UI at 10 points (elsewhere its nearest match).
QFont _program_font();

// True while the first-run set-up has not been completed ("app_initialized" is not "true").
bool _is_first_run(db::DatabaseSession& db_session);

// Runs the wizard; true when it ended accepted (the data seeded), false when it was cancelled.
bool _run_setup_wizard(db::DatabaseSession& db_session);

// The seeding from the wizard's entries in one unit of work: the administrator, the organisation
// settings, the default categories, the first-run mark and the version. All or nothing.
void on_setup_completed(db::DatabaseSession& db_session, const QVariantMap& setup_data);

// One default category: name, description and its field list ({"fields": [...]}).
struct DefaultCategory {
    QString name;
    QString description;
    nlohmann::ordered_json dynamic_schema;
};
const std::vector<DefaultCategory>& default_categories();

// Shows the login dialog until a user is signed in (returned) or the dialog is closed (no value).
std::optional<db::models::User> _authenticate_user(db::DatabaseSession& db_session);

}  // namespace varnolek::app
