/*
 * Builds the resource paths as a chain, each accessor joining one step to the path of the one
 * before it, starting at the executable's folder.
 */
#include "varnolek/constants.h"

#include "varnolek/platform/paths.h"

namespace varnolek::constants {

const QString& APP_DIR() {
    // A static local is initialised once even when threads race, and needs no initialisation order
    // between source files.
    static const QString path = platform::join_path(platform::executable_dir(), QStringLiteral("varnolek"));
    return path;
}

const QString& RESOURCES_DIR() {
    static const QString path = platform::join_path(platform::join_path(APP_DIR(), QStringLiteral("ui")),
                                                    QStringLiteral("resources"));
    return path;
}

const QString& ICONS_DIR() {
    static const QString path = platform::join_path(RESOURCES_DIR(), QStringLiteral("icons"));
    return path;
}

const QString& STYLESHEET_PATH() {
    static const QString path = platform::join_path(RESOURCES_DIR(), QStringLiteral("style.qss"));
    return path;
}

}  // namespace varnolek::constants
