// The large title at the top of every list page, styled alike on all of them.
#pragma once

#include <QLabel>
#include <QString>

namespace varnolek::ui::pages {

QLabel* make_page_title(const QString& text);

}  // namespace varnolek::ui::pages
