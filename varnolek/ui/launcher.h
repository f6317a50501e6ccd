// Starting other programs from the screens: the file manager on a folder, and the program itself anew.
//
// Screens call these functions instead of QProcess, QDesktopServices or QCoreApplication::quit, so
// that a test can install a launcher::Handler that records what would have been started and keeps
// the test process running:
//
//   if (!launcher::restart_program()) prompts::critical(...);
//   launcher::quit_application();
#pragma once

#include <QString>
#include <QStringList>

namespace varnolek::ui::launcher {

class Handler {
public:
    virtual ~Handler() = default;
    // Shows `folder` in the file manager; false when nothing could be started.
    virtual bool show_folder(const QString& folder) = 0;
    // Starts `program` with `arguments` as an independent process, without a shell, its
    // environment this one's with the "NAME=value" entries of `environment` added; false when it
    // could not be started.
    virtual bool start_detached(const QString& program, const QStringList& arguments,
                                const QStringList& environment) = 0;
    // Asks the running application to end its event loop.
    virtual void quit_application() = 0;
};

// Installs `handler` (not owned) for every later call; nullptr restores the real launcher.
// Returns the handler that was installed before.
Handler* set_handler(Handler* handler);

bool show_folder(const QString& folder);
bool start_detached(const QString& program, const QStringList& arguments, const QStringList& environment = {});
void quit_application();

// The environment variable, set to "1", by which the program restarted after a restore knows that
// its predecessor may still hold the data folder for a moment.
inline constexpr char RESTARTED_AFTER_RESTORE[] = "VARNOLEK_RESTARTED_AFTER_RESTORE";

// Starts the running executable again after a restore, with the arguments this process was given
// (its own name left out) and RESTARTED_AFTER_RESTORE set.
bool restart_program();

}  // namespace varnolek::ui::launcher
