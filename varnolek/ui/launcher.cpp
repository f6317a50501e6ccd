/*
 * Passes each request to start or show something outside the program through current(), which
 * picks the installed handler or, without one, the real one built on QProcess and the platform's
 * file manager. A test that swaps the handler thereby also catches restart_program(), which goes
 * the same way.
 */
#include "varnolek/ui/launcher.h"

#include "varnolek/platform/file_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace varnolek::ui::launcher {

namespace {

class SystemHandler final : public Handler {
public:
    bool show_folder(const QString& folder) override { return platform::show_folder(folder); }
    bool start_detached(const QString& program, const QStringList& arguments, const QStringList& environment) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(QDir::currentPath());
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            // Splits at the first equals sign only, so a value may contain more of them:
            // "NAME=b=c" sets NAME to "b=c". An inherited variable of the same name is replaced.
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            variables.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process.setProcessEnvironment(variables);
        return process.startDetached();
    }
    void quit_application() override { QCoreApplication::quit(); }
};

SystemHandler& system_handler() {
    static SystemHandler handler;
    return handler;
}

Handler* installed = nullptr;

Handler& current() { return installed ? *installed : system_handler(); }

}  // namespace

Handler* set_handler(Handler* handler) {
    Handler* previous = installed;
    installed = handler;
    return previous;
}

bool show_folder(const QString& folder) { return current().show_folder(folder); }

bool start_detached(const QString& program, const QStringList& arguments, const QStringList& environment) {
    return current().start_detached(program, arguments, environment);
}

void quit_application() { current().quit_application(); }

// Only starts the second process; ending this one is left to the caller, through
// quit_application().
bool restart_program() {
    return start_detached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
                          {QString::fromLatin1(RESTARTED_AFTER_RESTORE) + QStringLiteral("=1")});
}

}  // namespace varnolek::ui::launcher
