// The application object that benchmarks of widgets need, on the offscreen platform unless one is set.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QString>

namespace varnolek::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The same on an offscreen screen of `screen` pixels at 96 dpi, when no platform is set; the first
// call decides.
inline QApplication& application_on(QSize screen) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = QDir::temp().filePath(QStringLiteral("varnolek-bench-screen-%1x%2.json")
                                                         .arg(screen.width())
                                                         .arg(screen.height()));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QStringLiteral("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                      "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1.0}]}")
                           .arg(screen.width())
                           .arg(screen.height())
                           .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
    }
    return application();
}

}  // namespace varnolek::bench
