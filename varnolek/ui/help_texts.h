// The texts of the Help menu: the user's guide and the about box, both as rich text.
#pragma once

#include <QString>

namespace varnolek::ui {

// The user's guide, page by page; the name and the version are escaped into it.
QString help_html(const QString& app_name, const QString& version);

// The about box: the name, what the program is for and its version.
QString about_html(const QString& app_name, const QString& version);

}  // namespace varnolek::ui
