// The application object that benchmarks of widgets need, on the offscreen platform unless one is set.
#pragma once

#include <QApplication>

namespace varnolek::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

}  // namespace varnolek::bench
