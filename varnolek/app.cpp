#include "varnolek/app.h"

#include "varnolek/utils/logger.h"
#include "varnolek/version.h"

#include <QCoreApplication>
#include <QString>

namespace varnolek::app {

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    LOG_INFO(QStringLiteral("Starting %1 v%2").arg(QString::fromLatin1(app_name), QString::fromLatin1(version)));
    return 0;
}

}  // namespace varnolek::app
