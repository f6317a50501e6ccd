#include "varnolek/ui/translations.h"

#include "varnolek/platform/paths.h"
#include "varnolek/utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace varnolek::ui {

namespace {

// One translator for the process; installing again replaces it rather than stacking copies. It
// belongs to the application object, so it goes with it and never outlives Qt.
QPointer<QTranslator>& installed_translator() {
    static QPointer<QTranslator> translator;
    return translator;
}

}  // namespace

QStringList qt_translation_dirs() {
    return {platform::join_path(platform::executable_dir(), QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

std::optional<QString> install_qt_translation(const QStringList& dirs) {
    remove_qt_translation();
    const QString file_name = QString::fromLatin1(QT_TRANSLATION_FILE);
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(file_name);
        if (!QFileInfo(path).isFile()) continue;
        auto* translator = new QTranslator(QCoreApplication::instance());
        // A damaged copy is passed over so that Qt's own copy may still serve.
        if (!translator->load(path) || !QCoreApplication::installTranslator(translator)) {
            delete translator;
            LOG_WARNING(QStringLiteral("Qt translation could not be loaded: ") + QDir::toNativeSeparators(path));
            continue;
        }
        installed_translator() = translator;
        LOG_INFO(QStringLiteral("Qt translation loaded: ") + QDir::toNativeSeparators(path));
        return path;
    }
    QStringList searched;
    for (const QString& dir : dirs) searched << QDir::toNativeSeparators(dir);
    LOG_WARNING(QStringLiteral("Qt translation ") + file_name + QStringLiteral(" not found in ") +
                searched.join(QStringLiteral(", ")) + QStringLiteral("; Qt's own texts stay in English"));
    return std::nullopt;
}

void remove_qt_translation() {
    auto& translator = installed_translator();
    if (!translator) return;
    QCoreApplication::removeTranslator(translator);
    delete translator.data();
}

void set_turkish_locale() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }

void setup_turkish() {
    set_turkish_locale();
    (void)install_qt_translation();
}

}  // namespace varnolek::ui
