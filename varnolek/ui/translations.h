// Qt's own texts in Turkish (standard buttons, file and print dialogs, context menus) and the
// Turkish locale of the widgets, set once at start before the first window.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnolek::ui {

// The file of Qt's Turkish texts that the program loads.
inline constexpr const char* QT_TRANSLATION_FILE = "qtbase_tr.qm";

// The folders searched for it, in order: "translations" beside the executable (the installed
// program carries its own copy there), then the translations folder of the Qt in use.
QStringList qt_translation_dirs();

// Loads QT_TRANSLATION_FILE from the first of `dirs` that holds a loadable copy and installs it
// for the whole application, in place of one installed before. Returns the file's path (also
// logged); without one it logs a warning and returns nothing, and Qt's texts stay English.
// Needs the application object.
std::optional<QString> install_qt_translation(const QStringList& dirs = qt_translation_dirs());

// Takes an installed translation away again: Qt's English texts.
void remove_qt_translation();

// Turkish (Turkey) as the default locale: the numbers and dates that Qt's widgets show follow it.
// What the program writes into files never goes through the default locale, so it stays as it is.
void set_turkish_locale();

// Start-up's one call: the Turkish translation and the Turkish locale.
void setup_turkish();

}  // namespace varnolek::ui
