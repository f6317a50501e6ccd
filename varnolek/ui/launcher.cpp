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
    bool start_detached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments, QDir::currentPath());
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

bool start_detached(const QString& program, const QStringList& arguments) {
    return current().start_detached(program, arguments);
}

void quit_application() { current().quit_application(); }

bool restart_program() {
    return start_detached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}

}  // namespace varnolek::ui::launcher
